#pragma once
// The PostgreSQL backend of Database: one libpq connection (see Database.h).
//
// - The location is a postgresql:// URI in libpq's form; the password comes from
//   libpq's own sources (PGPASSFILE, the service file, PGPASSWORD), never from us.
// - Opening creates the schema and the access roles in an empty database
//   (PgSchema.h) and refuses a database whose roles could lift their limits.
// - The access policy is PostgreSQL's own: a client's statements run under a
//   restricted role (SET ROLE) with column grants; the kind of statement is checked
//   here first, and the extended query protocol takes one statement per text. Every
//   statement has the session's time limit, which the roles cannot change.
// - A statement keeps the policy it was prepared under: the role is switched to it
//   before each run.
// - There is no in-process write gate: several servers may share the database, so
//   its own transactions, row locks and keys decide between writers.
#include "Database.h"

#include <memory>

class PgConnection;

class PgDatabase final : public Database {
public:
    static constexpr int kDefaultStatementTimeoutMs = 60000;

    // Throws DatabaseError when the server cannot be reached or the schema not created.
    explicit PgDatabase(const QString &uri, int statementTimeoutMs = kDefaultStatementTimeoutMs);
    ~PgDatabase() override;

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
    void interrupt() override;
    const SqlDialect &dialect() const override;
    bool inTransaction() const override;
    bool writersTakeTurns() const override;

    // The raw handle, for measurements against plain libpq.
    struct pg_conn *handle() const;

private:
    std::shared_ptr<PgConnection> m_connection;
};

// True for a location PgDatabase takes (postgresql:// or postgres://).
bool isPostgresLocation(const QString &location);
