/*
 * Buffers rows in one flat array and writes them as multi-row INSERT statements. Callers fill a
 * row with set and end it with add, which writes once 100 rows are held. They must finish with
 * flush, since nothing else writes a partial batch.
 */
#include "RowBatch.h"

RowBatch::RowBatch(Database &db, const QString &table, const QStringList &columns)
    : m_db(db), m_table(table), m_columns(columns),
      m_values(std::size_t(kRowsPerStatement) * std::size_t(columns.size()))
{
}

RowBatch &RowBatch::set(int column, const QVariant &value)
{
    // With 3 columns, row 2, column 1 lands at 2 * 3 + 1 = 7, which write binds at position 8.
    m_values[std::size_t(m_rows) * std::size_t(m_columns.size()) + std::size_t(column)] = value;
    return *this;
}

void RowBatch::add()
{
    if (++m_rows < kRowsPerStatement)
        return;
    if (!m_full)
        m_full = prepareFor(kRowsPerStatement);
    write(*m_full, m_rows);
}

void RowBatch::flush()
{
    if (m_rows == 0)
        return;
    write(*prepareFor(m_rows), m_rows);
}

std::unique_ptr<Statement> RowBatch::prepareFor(int rows)
{
    // Markers are numbered row by row, so the n-th marker is the n-th value held.
    QString sql = QStringLiteral("insert into %1 (%2) values ").arg(m_table, m_columns.join(QStringLiteral(", ")));
    const int columns = int(m_columns.size());
    for (int r = 0; r < rows; ++r) {
        sql += r ? QStringLiteral(", (") : QStringLiteral("(");
        for (int c = 0; c < columns; ++c) {
            if (c)
                sql += QStringLiteral(", ");
            sql += QStringLiteral(":v%1").arg(r * columns + c);
        }
        sql += QLatin1Char(')');
    }
    return m_db.prepare(sql);
}

void RowBatch::write(Statement &statement, int rows)
{
    const int values = rows * int(m_columns.size());
    for (int i = 0; i < values; ++i)
        statement.bindAt(i + 1, m_values[std::size_t(i)]);
    while (statement.next()) {
    }
    // Reset makes the kept full-size statement ready to be bound again for the next batch.
    statement.reset();
    m_rows = 0;
}
