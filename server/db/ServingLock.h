#pragma once
// One server per SQLite file: a server holds an exclusive lock on its database file
// while it serves it, and a second server on the same file stops at start with the
// first one's process id. The save batcher and the connection pool assume they are
// the file's only writers. One-shot commands (--backup, --copy-to, --add-operator)
// take no such lock: SQLite's own locking keeps their short work safe beside a server.
// A PostgreSQL database is shared by as many servers as like.
#include <QString>

#include <memory>

class ServingLock {
public:
    virtual ~ServingLock() = default;
};

// Takes the lock on the database at location (a file that exists; nothing for a
// PostgreSQL address). Throws DatabaseError naming the process that serves the file
// already.
std::unique_ptr<ServingLock> lockForServing(const QString &location);
