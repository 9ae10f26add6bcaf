#include "HistoryParking.h"
#include "SqliteHistoryText.h"

void HistoryParking::truncate(std::size_t count)
{
    if (count < m_rows.size())
        m_rows.resize(count);
}

void HistoryParking::savepoint(const QString &name)
{
    m_savepoints.append({name, m_rows.size()});
}

qsizetype HistoryParking::findSavepoint(const QString &name) const
{
    for (qsizetype i = m_savepoints.size() - 1; i >= 0; --i)
        if (m_savepoints.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void HistoryParking::release(const QString &name)
{
    const qsizetype at = findSavepoint(name);
    if (at >= 0)
        m_savepoints.resize(at);
}

void HistoryParking::rollbackTo(const QString &name)
{
    const qsizetype at = findSavepoint(name);
    if (at < 0)
        return;
    truncate(m_savepoints.at(at).second);
    m_savepoints.resize(at + 1);
}

void HistoryParking::clear()
{
    m_rows.clear();
    m_savepoints.clear();
}

namespace {
bool sameEntry(const HistoryParking::Row &a, const HistoryParking::Row &b)
{
    return a.username == b.username && a.address == b.address && a.tablename == b.tablename && a.xsdid == b.xsdid
           && a.action == b.action;
}
} // namespace

QList<HistoryParking::Entry> HistoryParking::takeEntries()
{
    QList<Entry> entries;
    for (std::size_t first = 0; first < m_rows.size();) {
        std::size_t end = first + 1;
        while (end < m_rows.size() && sameEntry(m_rows[end], m_rows[first]))
            ++end;
        Row &row = m_rows[first];
        Entry entry{row.at, row.username, row.address, row.tablename, row.rowkey, row.xsdid, row.action, {}};
        if (end - first == 1) {
            entry.changes = std::move(row.changes);
        } else {
            entry.rowkey.reset();
            qsizetype size = 2;
            for (std::size_t i = first; i < end; ++i)
                size += m_rows[i].changes.size() + (m_rows[i].rowkey ? m_rows[i].rowkey->size() : 4) + 32;
            entry.changes.reserve(size);
            entry.changes += '[';
            for (std::size_t i = first; i < end; ++i) {
                if (i > first)
                    entry.changes += ',';
                entry.changes += "{\"key\":";
                entry.changes += m_rows[i].rowkey ? sqlitehistory::jsonString(*m_rows[i].rowkey) : QByteArray("null");
                entry.changes += ",\"changes\":";
                entry.changes += m_rows[i].changes;
                entry.changes += '}';
            }
            entry.changes += ']';
        }
        entries.append(std::move(entry));
        first = end;
    }
    m_rows.clear();
    m_savepoints.clear();
    return entries;
}
