/*
 * Every file SQLite opens here is a small wrapper followed, in the same allocation, by the default
 * VFS's own file object. xOpen fills in the wrapper and hands SQLite the method table g_io, whose
 * functions forward to the object behind; xSync alone does more, and only for files opened as a
 * WAL. The counter, the hook and the VFS records are globals shared by all connections, so
 * install() has to run before the database under test is opened.
 */
#pragma once
// A SQLite VFS that passes everything to the default one and counts the syncs of
// write-ahead logs, calling a hook at each: shows when a commit reaches the disk.
// install() makes it the default for connections opened afterwards; remove() undoes it.
#include <sqlite3.h>

#include <atomic>
#include <functional>

namespace syncvfs {

// base must stay the first member: SQLite holds a plain sqlite3_file pointer, and casting it back
// to File relies on both having the same address.
struct File {
    sqlite3_file base;
    sqlite3_file *real;
    bool log;
};

inline sqlite3_vfs *g_real = nullptr;
inline sqlite3_vfs g_vfs;
inline std::atomic<int> g_logSyncs{0};
inline std::function<void()> g_onLogSync;

inline sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<File *>(f)->real; }

inline int xClose(sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); }
inline int xRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return real(f)->pMethods->xRead(real(f), b, n, o); }
inline int xWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o) { return real(f)->pMethods->xWrite(real(f), b, n, o); }
inline int xTruncate(sqlite3_file *f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
inline int xSync(sqlite3_file *f, int flags)
{
    if (reinterpret_cast<File *>(f)->log) {
        ++g_logSyncs;
        // The hook runs after the count has gone up but before the sync is passed on, so what it
        // observes is the state just before this sync.
        if (g_onLogSync)
            g_onLogSync();
    }
    return real(f)->pMethods->xSync(real(f), flags);
}
inline int xFileSize(sqlite3_file *f, sqlite3_int64 *s) { return real(f)->pMethods->xFileSize(real(f), s); }
inline int xLock(sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); }
inline int xUnlock(sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
inline int xCheckReservedLock(sqlite3_file *f, int *r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
inline int xFileControl(sqlite3_file *f, int op, void *a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
inline int xSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
inline int xDeviceCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
inline int xShmMap(sqlite3_file *f, int i, int s, int e, void volatile **p) { return real(f)->pMethods->xShmMap(real(f), i, s, e, p); }
inline int xShmLock(sqlite3_file *f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
inline void xShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
inline int xShmUnmap(sqlite3_file *f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }
inline int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return real(f)->pMethods->xFetch(real(f), o, n, p); }
inline int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

inline const sqlite3_io_methods g_io = {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock,
                                        xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
                                        xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch};

inline int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *file, int flags, int *outFlags)
{
    File *f = reinterpret_cast<File *>(file);
    // The default VFS's object starts right behind the wrapper; install() enlarges szOsFile so
    // that SQLite allocates room for both.
    f->real = reinterpret_cast<sqlite3_file *>(f + 1);
    f->log = (flags & SQLITE_OPEN_WAL) != 0;
    const int rc = g_real->xOpen(g_real, name, f->real, flags, outFlags);
    // Null methods tell SQLite that there is nothing to close, so a failed open never reaches the
    // forwarding functions.
    f->base.pMethods = rc == SQLITE_OK && f->real->pMethods ? &g_io : nullptr;
    return rc;
}

// Not to be called twice without remove() in between: the default found would be g_vfs itself, and
// xOpen would call itself without end.
inline void install()
{
    g_real = sqlite3_vfs_find(nullptr);
    g_vfs = *g_real;
    g_vfs.zName = "sync-counting";
    g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
    g_vfs.xOpen = xOpen;
    g_vfs.pNext = nullptr;
    sqlite3_vfs_register(&g_vfs, 1);
}

inline void remove()
{
    // g_logSyncs keeps its value, so a later test has to reset it or compare with an earlier
    // reading.
    sqlite3_vfs_unregister(&g_vfs);
    sqlite3_vfs_register(g_real, 1);
    g_onLogSync = nullptr;
}

} // namespace syncvfs
