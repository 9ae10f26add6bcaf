#pragma once
// A prepared SQLite statement (see Statement in Database.h). Finalized on destruction;
// keeps its connection open as long as it lives.
#include "Database.h"

#include <chrono>
#include <memory>

class SqliteConnection;
struct sqlite3_stmt;

class SqliteStatement final : public Statement {
public:
    // Compiles exactly one statement under the connection's access policy. Throws
    // DatabaseError: Syntax for text SQLite rejects or an empty text, Denied for what
    // the policy refuses and for text holding more than one statement.
    SqliteStatement(std::shared_ptr<SqliteConnection> connection, const QString &sql);
    ~SqliteStatement() override;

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

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    int step();
    void describeColumns();
    // Seals and commits the transaction step() opened for this statement, if any.
    void finishOwnTransaction();

    std::shared_ptr<SqliteConnection> m_connection;
    sqlite3_stmt *m_stmt = nullptr;
    QStringList m_parameterNames; // per index - 1, without the leading ':'
    QList<ColumnInfo> m_columns;
    bool m_described = false;
    bool m_typedFromRow = false; // some column's type came from the first row's value
    bool m_pendingRow = false; // a row stepped to by columns(), not yet given out by next()
    bool m_started = false;
    bool m_done = false;
    qint64 m_rowsAffected = 0;
    qint64 m_lastChanges = 0;       // rows the statement changed, read when it ended
    bool m_changesRows = false;     // INSERT, UPDATE, DELETE (a text that may write rows)
    bool m_commits = false;         // COMMIT or END as text
    bool m_steppedSinceReset = false;
    std::size_t m_parkedBefore = 0; // history rows parked when the statement began    // stepped since the last reset
    bool m_ownTransaction = false;  // step() opened a write transaction for it
    std::chrono::nanoseconds m_ran{0}; // time spent stepping since the last reset
};
