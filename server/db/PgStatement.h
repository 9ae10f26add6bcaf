#pragma once
// A prepared PostgreSQL statement (see Statement in Database.h): extended query
// protocol, one statement per text, ":name" markers bound as positional parameters
// in text form, rows received one at a time. Keeps its connection open as long as it
// lives.
//
// On a client session (PgConnection::confinesTexts) the statement runs in a
// transaction of its own (or in the one the server opened), and PostgreSQL's command
// tag decides: SELECT (and INSERT, UPDATE, DELETE after login) is committed; any other
// kind is rolled back with the session's state discarded, and refused. The kind of
// text was checked before (checkStatementText); this holds whatever the text hid. A
// value larger than kMaxValueBytes is refused as it arrives.
#include "Database.h"
#include "PgStatementText.h"

#include <deque>
#include <memory>
#include <optional>

class PgConnection;
struct pg_result;

class PgStatement final : public Statement {
public:
    // Prepares the text under the connection's access policy. Throws DatabaseError:
    // Syntax for a text the server rejects.
    PgStatement(std::shared_ptr<PgConnection> connection, PgStatementText text);
    ~PgStatement() override;

    void bind(const ParamList &params) override;
    int parameterIndex(const QString &name) const override;
    void bindAt(int index, const QVariant &value) override;
    bool next() override;
    int columnCount() const override;
    const QList<ColumnInfo> &columns() override;
    bool isNull(int column) const override;
    QVariant value(int column) const override;
    qint64 int64(int column) const override;
    double real(int column) const override;
    QByteArrayView utf8(int column) const override;
    qint64 rowsAffected() const override;
    void reset() override;

    // The connection needs the line for another command: take the remaining rows.
    void bufferRest();

private:
    void start();
    pg_result *nextResult();
    // The next result from the connection; at the end (nullptr) the statement's own
    // transaction is settled.
    pg_result *receive();
    void settle();
    void discardRest();
    void clearRow();

    std::shared_ptr<PgConnection> m_connection;
    PgStatementText m_text;
    AccessPolicy m_policy;
    QList<ColumnInfo> m_columns;
    QList<std::optional<QByteArray>> m_values;
    pg_result *m_row = nullptr;
    std::deque<pg_result *> m_buffered;
    bool m_streaming = false;  // rows are arriving on the connection
    bool m_started = false;
    bool m_done = false;
    qint64 m_rowsAffected = 0;
    // Settling a client's text: whether it began its own transaction, the tag of its
    // final result, whether it failed or started a COPY, whether it is given up, and
    // the error settling met (a refused kind, a failed COMMIT).
    bool m_ownTransaction = false;
    QByteArray m_tag;
    bool m_failed = false;
    bool m_copied = false;
    bool m_givenUp = false;
    std::optional<DatabaseError> m_settleError;
};
