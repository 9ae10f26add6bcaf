#pragma once
// The PostgreSQL backend of Database (see Database.h).
//
// - The location is a postgresql:// URI in libpq's form; the password comes from
//   libpq's own sources (PGPASSFILE, the service file, PGPASSWORD), never from us.
// - Two sessions, each opened on first use: the owner's (the URI's user), for the
//   server's own work (AccessPolicy::Unrestricted), and a client session logged in
//   as brontide_client, for client texts (Operator, BeforeLogin), which never runs
//   anything of the server's own. The policy in force picks the session; the owner's
//   is closed when the policy leaves Unrestricted with nothing open on it, so an idle
//   client holds one database connection.
// - The first open of a location in a process creates or migrates the schema and
//   refuses a database whose roles could lift their limits (PgStartup, PgRoles), and
//   logs in as brontide_client once.
// - A client session runs texts under the policy's role (SET ROLE), each in a
//   transaction of its own, committed only for the command tags the policy allows
//   (PgStatement); the kind of text is checked here first (PgStatementText). Every
//   statement has the session's time limit, which the roles cannot change.
// - A statement keeps the policy it was prepared under.
// - There is no in-process write gate: several servers may share the database, so
//   its own transactions, row locks and keys decide between writers.
#include "Database.h"

#include <QHash>

#include <QByteArray>
#include <memory>
#include <mutex>

class PgConnection;

class PgDatabase final : public Database {
public:
    static constexpr int kDefaultStatementTimeoutMs = 60000;

    // Throws DatabaseError when the server cannot be reached, the schema not created
    // or the roles not trusted.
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
    void setChangeAuthor(const QString &operatorName, const QString &address) override;
    void setChangeRule(ChangeRule rule, bool on) override;
    void interrupt() override;
    const SqlDialect &dialect() const override;
    bool inTransaction() const override;
    bool writersTakeTurns() const override;
    bool batchesSaves() const override;

private:
    // The session of the policy in force, opened when there is none. Throws DatabaseError.
    const std::shared_ptr<PgConnection> &session();
    std::shared_ptr<PgConnection> openSession(bool client);
    void applyRuleSetting(const QByteArray &name, const QByteArray &value);

    QString m_uri;
    int m_statementTimeoutMs;
    QByteArray m_searchPath; // the schema of the tables, for client sessions
    AccessPolicy m_policy = AccessPolicy::Unrestricted;
    QHash<QByteArray, QByteArray> m_ruleSettings; // every session gets them (AuditRules.h)
    mutable std::mutex m_mutex; // guards the two sessions against interrupt()
    std::shared_ptr<PgConnection> m_owner;
    std::shared_ptr<PgConnection> m_client;
    bool m_interrupted = false;
};

// True for a location PgDatabase takes (postgresql:// or postgres://).
bool isPostgresLocation(const QString &location);
