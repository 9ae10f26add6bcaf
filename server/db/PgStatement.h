#pragma once
// A prepared PostgreSQL statement (see Statement in Database.h): extended query
// protocol, one statement per text, ":name" markers bound as positional parameters
// in text form, rows received one at a time. Keeps its connection open as long as it
// lives.
#include "Database.h"
#include "PgStatementText.h"

#include <deque>
#include <memory>
#include <optional>

class PgConnection;
struct pg_result;

class PgStatement final : public Statement {
public:
    // Checks the text against the connection's access policy and prepares it. Throws
    // DatabaseError: Syntax for an empty text or one the server rejects, Denied for a
    // kind of statement the policy refuses and for text holding more than one statement.
    PgStatement(std::shared_ptr<PgConnection> connection, const QString &sql);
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
};
