/*
 * Gathers changed rows into history entries held in memory. park either extends the last entry or
 * opens a new one, appending the row as JSON to that entry's text and noting where it ends.
 * Savepoints are remembered as row counts, so undoing work means cutting the text back to an
 * earlier count. Sealing turns each entry into its final form through entryOf, and clear then
 * empties everything but keeps some buffers for reuse.
 */
#include "HistoryParking.h"
#include "SqliteHistoryText.h"

#include <algorithm>
#include <cstring>

namespace {
bool sameOptional(const std::optional<QByteArray> &a, std::optional<QByteArrayView> b)
{
    return a.has_value() == b.has_value() && (!a || QByteArrayView(*a) == *b);
}

// An entry outlives the call that parks it, so the viewed bytes are copied.
std::optional<QByteArray> owned(std::optional<QByteArrayView> text)
{
    return text ? std::optional<QByteArray>(text->toByteArray()) : std::nullopt;
}
} // namespace

void HistoryParking::park(const Author &author, const QByteArray &table, const QByteArray &action,
                          std::optional<QByteArrayView> xsdid, std::optional<QByteArrayView> key,
                          QByteArrayView changes)
{
    // Only the last entry can grow, which keeps the rows in order. Time is not compared: a joined
    // entry keeps the time of its first row.
    const bool continues = !m_entries.empty() && [&] {
        const Entry &h = m_entries.back().head;
        return h.tablename == table && h.action == action && sameOptional(h.xsdid, xsdid) && h.username == author.username
               && h.address == author.address;
    }();
    if (!continues) {
        Open entry;
        entry.head = Entry{author.at, author.username, author.address, table, owned(key), owned(xsdid), action, {}};
        if (!m_room.empty()) {
            entry.rows = std::move(m_room.back());
            m_room.pop_back();
        }
        m_entries.push_back(std::move(entry));
    }
    Open &entry = m_entries.back();
    // One piece of room for the row: {"key":...,"changes":...}, after "[" or ",".
    static constexpr char kKey[] = "{\"key\":";
    static constexpr char kChanges[] = ",\"changes\":";
    const qsizetype start = entry.rows.size();
    // An upper bound: each sizeof also counts a terminating zero, 4 is the length of null, and the
    // outer ones are the opening separator and closing brace. The surplus is cut off once the row
    // is written.
    const qsizetype room = 1 + qsizetype(sizeof kKey) + (key ? sqlitehistory::jsonStringRoom(key->size()) : 4)
                           + qsizetype(sizeof kChanges) + changes.size() + 1;
    // Growing to at least double keeps repeated appends from copying the whole text each time.
    if (entry.rows.capacity() < start + room)
        entry.rows.reserve(std::max(start + room, 2 * entry.rows.capacity()));
    entry.rows.resize(start + room);
    char *p = entry.rows.data() + start;
    auto put = [&p](const char *text, std::size_t size) {
        std::memcpy(p, text, size);
        p += size;
    };
    *p++ = entry.rowEnds.empty() ? '[' : ',';
    put(kKey, sizeof kKey - 1);
    if (key)
        p = sqlitehistory::writeJsonString(p, *key);
    else
        put("null", 4);
    put(kChanges, sizeof kChanges - 1);
    // Only the first row's range is kept, because entryOf needs it just for an entry with a single
    // row.
    if (entry.rowEnds.empty())
        entry.firstChangesBegin = p - entry.rows.constData();
    put(changes.data(), std::size_t(changes.size()));
    if (entry.rowEnds.empty())
        entry.firstChangesEnd = p - entry.rows.constData();
    *p++ = '}';
    entry.rows.resize(p - entry.rows.constData());
    entry.rowEnds.push_back(entry.rows.size());
    ++m_rows;
}

void HistoryParking::truncate(std::size_t count)
{
    // With entries of 3 and 2 rows, truncate(2) must drop 3: the last entry goes whole, then one
    // row is cut from the first.
    while (m_rows > count) {
        Open &last = m_entries.back();
        const std::size_t drop = m_rows - count;
        if (drop >= last.rowEnds.size()) {
            m_rows -= last.rowEnds.size();
            m_entries.pop_back();
            continue;
        }
        // At least one row remains here, so back() is valid and the first row's range still holds.
        last.rowEnds.resize(last.rowEnds.size() - drop);
        last.rows.truncate(last.rowEnds.back());
        m_rows = count;
    }
}

void HistoryParking::savepoint(const QString &name)
{
    m_savepoints.append({name, m_rows});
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
    // Drops this savepoint and those set after it; the rows stay parked. An unknown name changes
    // nothing.
    if (at >= 0)
        m_savepoints.resize(at);
}

void HistoryParking::rollbackTo(const QString &name)
{
    const qsizetype at = findSavepoint(name);
    if (at < 0)
        return;
    truncate(m_savepoints.at(at).second);
    // The savepoint itself stays, so it can be rolled back to again.
    m_savepoints.resize(at + 1);
}

void HistoryParking::clear()
{
    // A few texts keep their room: a save is a header and its lines.
    constexpr std::size_t kKept = 4;
    for (Open &open : m_entries) {
        if (m_room.size() >= kKept)
            break;
        // resize(0) keeps the allocated memory, where QByteArray's clear() would release it.
        open.rows.resize(0);
        m_room.push_back(std::move(open.rows));
    }
    m_entries.clear();
    m_rows = 0;
    m_savepoints.clear();
}

HistoryParking::Entry HistoryParking::entryOf(Open &open)
{
    // Call once per entry: for several rows this appends the closing bracket to the stored text.
    // The view is taken after that append, which may move the buffer, and it is valid only while
    // the entry's text is untouched.
    Entry entry = open.head;
    if (open.rowEnds.size() == 1) {
        entry.changes = QByteArrayView(open.rows).sliced(open.firstChangesBegin,
                                                         open.firstChangesEnd - open.firstChangesBegin);
    } else {
        entry.rowkey.reset();
        open.rows += ']';
        entry.changes = QByteArrayView(open.rows);
    }
    return entry;
}
