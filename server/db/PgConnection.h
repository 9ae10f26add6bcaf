#pragma once
// One libpq connection and what the statements on it share: the statements prepared
// so far (by text), the role the access policy runs under, the table metadata read
// from the catalogue, and the one statement whose rows are still arriving. Shared
// (shared_ptr) by the database object and its statements; one thread at a time.
//
// A connection carries one command at a time, so before any other command the
// statement still streaming rows is made to take the rest into its own buffer.
// A lost link is reopened before the next command when no transaction was open;
// inside a transaction the transaction is lost and that is an error.
//
// A connection is either the owner's session (the URI's own user: the server's own
// work) or a client session, logged in as the role for client texts: only client
// texts run there, under SET ROLE of the access policy's role, each checked by the
// command tag PostgreSQL reports (PgStatement).
#include "Database.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>

struct pg_conn;
struct pg_result;
struct pg_cancel;
class PgStatement;

class PgConnection {
public:
    // Connects (libpq's URI form; the password from libpq's usual sources) and sets
    // the session's settings: the statement time limit and, when given, the schema
    // search path. A non-empty loginRole logs in as that role instead of the URI's
    // user and makes this a client session. Throws DatabaseError.
    PgConnection(const QString &uri, int statementTimeoutMs, const QByteArray &loginRole = {},
                 const QByteArray &searchPath = {});
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    pg_conn *handle() const { return m_conn; }

    // A statement prepared on the server, shared by every Statement of the same text.
    struct Prepared {
        QByteArray name;
        int parameterCount = 0;
        QList<ColumnInfo> columns;
    };

    // Makes the connection ready for a command of `next` (or of our own when null):
    // reopens a lost link, and buffers the rows of the statement still streaming.
    // Throws DatabaseError (Unavailable) when the link cannot be had.
    void claim(const PgStatement *next);
    void setStreaming(PgStatement *statement) { m_streaming = statement; }
    void forgetStreaming(const PgStatement *statement);

    // The prepared statement for a text (markers already positional), prepared on
    // first use. Throws DatabaseError.
    const Prepared &prepared(const QByteArray &sql);

    // Runs trusted text of our own (may hold several statements). Throws DatabaseError.
    void exec(const QByteArray &sql);
    // Runs one trusted query of our own and returns its result (caller frees).
    pg_result *query(const QByteArray &sql);
    // The first column of every row of a trusted query of our own, as text (NULL as
    // an empty text). Throws DatabaseError.
    QStringList column(const QByteArray &sql);

    // Switches the role that decides what statements may touch, when it differs.
    void useRole(AccessPolicy policy);
    // The role is unknown after a rollback, which may undo a switch.
    void forgetRole() { m_roleKnown = false; }

    bool inTransaction() const;

    // A client session: its statements run in transactions of their own and only
    // the command tags the policy allows are committed.
    bool confinesTexts() const { return !m_loginRole.isEmpty(); }
    // After a statement of a kind that may leave something behind outside the
    // transaction (a prepared statement, ...): rolls back what is open, discards all
    // session state and sets the server's own settings again. Throws DatabaseError.
    void discardSessionState();
    // Ends a COPY the server started for a statement (status of its result): reads
    // and drops what it sends, or refuses to send anything.
    void abandonCopy(int status);

    AccessPolicy policy() const { return m_policy; }
    void setPolicy(AccessPolicy policy) { m_policy = policy; }

    // One of the session's settings brontide.* that the rules of audited invoices and
    // the change history read (AuditRules.h); kept across a reopened link and DISCARD
    // ALL. Client texts can neither SET nor set_config them. Throws DatabaseError.
    void setRuleSetting(const QByteArray &name, const QByteArray &value);
    // Several at once, in one round trip (who writes a save is two of them, set for
    // every save of a batch).
    void setRuleSettings(const QList<std::pair<QByteArray, QByteArray>> &settings);

    DatabaseError error(const pg_result *result, const QString &context = {}) const;

    // Any thread: cancels the command running now and refuses every later statement
    // (claim() of a statement throws); commands of our own still run.
    void interrupt();

private:
    void applySessionSettings();
    void renewCancel();
    void reconnect();
    void describe(Prepared &prepared, pg_result *description);
    bool requiredColumn(unsigned int table, int column);

    pg_conn *m_conn = nullptr;
    int m_statementTimeoutMs = 0;
    QByteArray m_loginRole;
    QByteArray m_searchPath;
    QHash<QByteArray, QByteArray> m_ruleSettings; // name -> SQL literal
    PgStatement *m_streaming = nullptr;
    QHash<QByteArray, std::shared_ptr<Prepared>> m_prepared;
    QHash<unsigned int, QList<bool>> m_notNull; // by table OID, per attribute number - 1
    qint64 m_nextName = 0;
    AccessPolicy m_policy = AccessPolicy::Unrestricted;
    AccessPolicy m_role = AccessPolicy::Unrestricted;
    bool m_roleKnown = true;
    std::atomic_bool m_interrupted{false};
    std::mutex m_cancelMutex;    // guards m_cancel against a reconnect
    pg_cancel *m_cancel = nullptr;
};
