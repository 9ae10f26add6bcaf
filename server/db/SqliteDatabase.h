#pragma once
// The SQLite backend of Database: one connection to one file (see Database.h).
//
// - Opening creates the file and the schema (schema/sale.sql) when the file is
//   missing or holds no tables; the journal is WAL, the busy timeout 10 s, foreign
//   keys off. A file that is not an SQLite database fails to open.
// - The access policy is checked while a statement is prepared (SQLite's
//   authorizer): a statement keeps what it was allowed when it was prepared.
// - begin() is BEGIN IMMEDIATE, so a writer waits for another writer (up to the busy
//   timeout) instead of failing later. Before that it takes the file's write gate
//   (WriteGate.h): writers of this process queue there in arrival order, and only
//   writers of other processes meet SQLite's busy handler. The gate is given back when
//   commit() succeeds, by every rollback() (also one that fails), when the transaction
//   ends any other way (statement text, SQLite's own rollback after an error), and when
//   the database object is destroyed, which rolls back an open transaction of begin().
//   begin() while another connection of the same thread holds the gate fails at once
//   (Busy) rather than wait for itself. Transaction and savepoint calls work under
//   every policy, and their statements are compiled once per connection. rollback()
//   with no open transaction does nothing but give the gate back, since SQLite may
//   already have rolled back after an error; commit() with none fails.
// - A statement's time limit and interrupt() work through SQLite's progress handler;
//   the backend's own statements (transaction control, schema) are never stopped.
//   Time spent handing rows out between steps does not count against the limit.
// - rollbackTo() undoes the work since the savepoint and leaves it open; release()
//   then closes it.
#include "Database.h"

#include <memory>

class SqliteConnection;
struct sqlite3;

class SqliteDatabase final : public Database {
public:
    // Throws DatabaseError when the file cannot be opened or the schema not created.
    explicit SqliteDatabase(const QString &path, const DatabaseLimits &limits = {});
    ~SqliteDatabase() override;

    std::unique_ptr<Statement> prepare(const QString &sql) override;
    qint64 execute(const QString &sql, const ParamList &params = {}) override;

    void begin() override;
    void commit() override;
    void rollback() override;
    void savepoint(const QString &name) override;
    void release(const QString &name) override;
    void rollbackTo(const QString &name) override;

    void setAccessPolicy(AccessPolicy policy) override;
    AccessPolicy accessPolicy() const override;
    void setChangeAuthor(const QString &operatorName, const QString &address) override;
    void setChangeRule(ChangeRule rule, bool on) override;
    void interrupt() override;
    const SqlDialect &dialect() const override;
    bool inTransaction() const override;
    bool writersTakeTurns() const override;
    bool batchesSaves() const override;

    // The raw handle, for measurements against plain SQLite; not for running text
    // from outside (it bypasses nothing, but owns nothing either).
    sqlite3 *handle() const;

private:
    void runInternal(const QString &sql);

    std::shared_ptr<SqliteConnection> m_connection;
};
