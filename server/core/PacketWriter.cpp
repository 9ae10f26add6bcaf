/*
 * Encodes a statement's rows straight into CBOR and hands them to the sink in payloads. writeAll
 * drives everything: it sets up the field list and cell kinds, then for each row appendRow writes
 * the statement's own cells and appendLinesOf the nested lines, until emitChunk wraps the
 * collected m_body in a map. nestLines and groupLinesFrom only keep pointers, so they must be
 * called before writeAll and their statements must outlive it. Array heads carry their length, so
 * rows and lines are buffered and counted before the head is written.
 */
#include "PacketWriter.h"
#include "CborWriter.h"
#include "Cell.h"
#include "Error.h"
#include "Frame.h"
#include "Protocol.h"

#include <QCborStreamWriter>
#include <QCborValue>

namespace {

void appendKey(std::string &out, const char *key)
{
    cbor::appendText(out, QByteArrayView(key));
}

QByteArray encodedFieldDefs(const QList<FieldDef> &fields)
{
    QByteArray bytes;
    QCborStreamWriter writer(&bytes);
    writeFieldDefs(writer, fields);
    return bytes;
}

// Returns the first column matching name in any letter case, or -1, which callers take as "no link
// column".
int columnIndex(const QList<FieldDef> &fields, QStringView name)
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace

// The kinds are worked out once per statement, so appendRow picks its reader per cell without
// looking at the field definitions again. Types other than String and Float take the slower route
// through a typed value.
QList<PacketWriter::CellKind> PacketWriter::cellKinds(const QList<FieldDef> &fields)
{
    QList<CellKind> kinds;
    kinds.reserve(fields.size());
    for (const FieldDef &field : fields) {
        switch (field.type) {
        case FieldType::String: kinds.append(CellKind::Text); break;
        case FieldType::Float: kinds.append(CellKind::Real); break;
        default: kinds.append(CellKind::Other); break;
        }
    }
    return kinds;
}

// Appends only the cells; the caller must already have written an array head with the matching
// cell count. The size test covers whatever `out` holds, so it also guards the buffers of nested
// lines.
void PacketWriter::appendRow(std::string &out, Statement &row, const QList<CellKind> &kinds)
{
    for (int i = 0; i < kinds.size(); ++i) {
        // A row that would not fit one answer the client takes stops the fetch here,
        // before it costs more memory.
        if (out.size() > size_t(kMaxPayloadBytes))
            throw AppError(QStringLiteral("查询结果中的一行数据过大（超过 %1 MiB），无法发送；请减少列或缩小查询范围")
                               .arg(kMaxPayloadBytes >> 20));
        switch (kinds[i]) {
        case CellKind::Text: {
            // Most cells are text: one call answers both "is it NULL" and "what is it".
            const QByteArrayView text = row.utf8(i);
            // A null data pointer stands for NULL, so an empty text must arrive with a non-null
            // pointer to be written as text.
            if (text.data())
                cbor::appendText(out, text);
            else
                cbor::appendNull(out);
            break;
        }
        case CellKind::Real:
            if (row.isNull(i))
                cbor::appendNull(out);
            else
                cbor::appendDouble(out, row.real(i));
            break;
        case CellKind::Other: {
            // Integers, booleans, dates and blobs are rare; the typed value keeps a
            // fraction in an integer column or text in a boolean one as stored.
            const QByteArray cell = cellToCbor(row.value(i)).toCbor();
            out.append(cell.constData(), size_t(cell.size()));
            break;
        }
        }
    }
}

void PacketWriter::nestLines(Statement &lines, QLatin1StringView fieldName, QLatin1StringView linkColumn)
{
    m_lines = &lines;
    m_linesField = fieldName;
    m_linkColumn = linkColumn;
}

// Looks up one row's lines by running m_lines with the link bound. They are gathered in m_lineBody
// first because their count has to precede them in `out`.
void PacketWriter::appendLines(std::string &out, const QVariant &link)
{
    m_lines->bind({{m_linkColumn, link}});
    m_lineBody.clear();
    qsizetype count = 0;
    while (m_lines->next()) {
        cbor::appendHead(m_lineBody, cbor::Array, quint64(m_lineKinds.size()));
        appendRow(m_lineBody, *m_lines, m_lineKinds);
        ++count;
    }
    cbor::appendHead(out, cbor::Array, quint64(count));
    out.append(m_lineBody);
}

// Reads m_allLines to its end and files each encoded line under the UTF-8 bytes of its link. False
// means the groups must not be used and each row needs its own look-up. m_lineKinds must be filled
// beforehand, as writeAll does.
bool PacketWriter::groupAllLines()
{
    const QList<FieldDef> &columns = m_allLines->columns();
    const int link = columnIndex(columns, m_linkColumn);
    // The grouped lines are encoded with the kinds of m_lines, so both statements must return the
    // same number of columns, or cells would be missing or misread.
    if (link < 0 || columns.size() != m_lineKinds.size())
        return false;
    m_groups.clear();
    while (m_allLines->next()) {
        const QVariant value = m_allLines->value(link);
        if (value.isNull())
            continue; // matches no row
        if (value.typeId() != QMetaType::QString) {
            // A link stored as a number or bytes: only the database's own comparison
            // is sure to match it as a look-up would.
            m_groups.clear();
            // The statement was left partway through its rows; resetting it ends that read before
            // the look-ups take over.
            m_allLines->reset();
            return false;
        }
        LineGroup &group = m_groups[value.toString().toUtf8()];
        cbor::appendHead(group.body, cbor::Array, quint64(m_lineKinds.size()));
        appendRow(group.body, *m_allLines, m_lineKinds);
        ++group.count;
    }
    return true;
}

void PacketWriter::appendLinesOf(std::string &out, Statement &row, int linkIndex)
{
    const QVariant link = linkIndex < 0 ? QVariant() : row.value(linkIndex);
    // Groups hold text links only, so a NULL or numeric link in the row itself goes to the look-up
    // even when grouping succeeded.
    if (!m_grouped || link.typeId() != QMetaType::QString) {
        appendLines(out, link);
        return;
    }
    const auto group = m_groups.constFind(link.toString().toUtf8());
    // With every line already read, a missing group means the row has no lines: an empty array,
    // not NULL.
    if (group == m_groups.cend()) {
        cbor::appendHead(out, cbor::Array, 0);
        return;
    }
    cbor::appendHead(out, cbor::Array, quint64(group->count));
    out.append(group->body);
}

void PacketWriter::writeAll(Statement &rows)
{
    QList<FieldDef> fields = rows.columns();
    // Taken before the nested field is added, so appendRow writes only real columns. With 5
    // columns and nested lines, kinds has 5 entries while cellsPerRow is 6, the sixth cell coming
    // from appendLinesOf.
    const QList<CellKind> kinds = cellKinds(fields);
    int linkIndex = -1;
    if (m_lines) {
        const QList<FieldDef> lineFields = m_lines->columns();
        m_lineKinds = cellKinds(lineFields);
        linkIndex = columnIndex(fields, m_linkColumn);
        FieldDef nested;
        nested.name = m_linesField;
        nested.type = FieldType::Nested;
        nested.fields = lineFields;
        fields.append(nested);
    }
    const quint64 cellsPerRow = quint64(fields.size());

    std::string prefix;
    // Four keys: ok, fields, rows, and the "more" that emitChunk adds. Later payloads announce
    // two, rows and "more". The number must match the keys written or the map cannot be decoded.
    cbor::appendHead(prefix, cbor::Map, 4);
    appendKey(prefix, "ok");
    cbor::appendBool(prefix, true);
    appendKey(prefix, "fields");
    const QByteArray fieldDefs = encodedFieldDefs(fields);
    prefix.append(fieldDefs.constData(), size_t(fieldDefs.size()));
    appendKey(prefix, "rows");

    m_body.clear();
    qsizetype count = 0;
    bool have = rows.next();
    // Read after the first row is out, so the lines come from the rows' own snapshot.
    m_grouped = have && m_lines && m_allLines && linkIndex >= 0 && groupAllLines();
    while (have) {
        cbor::appendHead(m_body, cbor::Array, cellsPerRow);
        appendRow(m_body, rows, kinds);
        if (m_lines)
            appendLinesOf(m_body, rows, linkIndex);
        ++count;
        // The next row is fetched before the payload closes, so "more" is true only when another
        // row really exists. An empty result skips the loop and still sends one payload, with no
        // rows and "more" false.
        have = rows.next();
        if (have && (count >= proto::kRowsPerChunk || qsizetype(m_body.size()) >= kChunkBytes)) {
            emitChunk(prefix, count, true);
            prefix.clear();
            cbor::appendHead(prefix, cbor::Map, 2);
            appendKey(prefix, "rows");
            m_body.clear();
            count = 0;
        }
    }
    emitChunk(prefix, count, false);
}

// The prefix ends with the key "rows", so the array head written here must follow it directly,
// then m_body, then "more". The caller clears m_body afterwards.
void PacketWriter::emitChunk(const std::string &prefix, qsizetype rowCount, bool more)
{
    std::string head = prefix;
    cbor::appendHead(head, cbor::Array, quint64(rowCount));
    std::string tail;
    appendKey(tail, "more");
    cbor::appendBool(tail, more);
    QByteArray payload;
    payload.reserve(qsizetype(head.size() + m_body.size() + tail.size()));
    payload.append(head.data(), qsizetype(head.size()));
    payload.append(m_body.data(), qsizetype(m_body.size()));
    payload.append(tail.data(), qsizetype(tail.size()));
    m_sink(payload);
}
