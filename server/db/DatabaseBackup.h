#pragma once
// A consistent copy of the sales database, taken while servers keep writing to it.
#include <QString>
#include <QStringList>

#include <functional>

struct BackupReport {
    QString target;     // the file written
    qint64 bytes = 0;   // its size
    qint64 invoices = 0; // sales invoices it holds
};

// Copies the database at location into target. A target that is a folder gets a file
// named after the database and the time; an existing file is never overwritten. The
// copy is one snapshot of committed data (writers go on meanwhile), checked page by
// page and put in place only when complete, as a single file without -wal. Throws
// DatabaseError with a message naming the cause. Before it creates anything,
// scratchFiles (when given) learns every file the copy may leave behind if the
// program is stopped half-way, so that they can be removed then.
using ScratchFiles = std::function<void(const QString &target, const QStringList &files)>;
BackupReport backupDatabase(const QString &location, const QString &target, const ScratchFiles &scratchFiles = {});
