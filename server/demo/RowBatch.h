#pragma once
// Rows for one table written many at a time: one INSERT of many VALUES rows, prepared
// once and bound by position, so a million rows cost some ten thousand statements (and
// on a database server as many round trips) instead of a million.
#include "Database.h"

#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class RowBatch {
public:
    // Rows per statement: within every backend's limit on markers (999 on old SQLite).
    static constexpr int kRowsPerStatement = 100;

    RowBatch(Database &db, const QString &table, const QStringList &columns);
    RowBatch(const RowBatch &) = delete;
    RowBatch &operator=(const RowBatch &) = delete;

    // The current row's value of one column (by position in `columns`).
    RowBatch &set(int column, const QVariant &value);
    // Ends the current row; writes a full statement's worth.
    void add();
    // Writes the rows added and not yet written.
    void flush();

private:
    std::unique_ptr<Statement> prepareFor(int rows);
    void write(Statement &statement, int rows);

    Database &m_db;
    QString m_table;
    QStringList m_columns;
    std::unique_ptr<Statement> m_full;
    std::vector<QVariant> m_values; // row after row
    int m_rows = 0;
};
