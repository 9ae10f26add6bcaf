#pragma once
// Streams the rows of a statement as the payloads of one fetch answer
// (docs/protocol.md, getRecords): the first payload {"ok", "fields", "rows", "more"},
// then {"rows", "more"} until "more" is false. A payload closes after
// proto::kRowsPerChunk rows or once it holds about kChunkBytes, whichever comes first,
// so neither end has to hold the whole answer twice.
#include "Database.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <functional>
#include <string>

class PacketWriter {
public:
    using Sink = std::function<void(const QByteArray &payload)>;
    static constexpr qsizetype kChunkBytes = 1 << 20;

    explicit PacketWriter(Sink sink) : m_sink(std::move(sink)) {}

    // Every row additionally carries, in a last field `fieldName`, the rows of `lines`
    // run with its parameter `linkColumn` bound to the row's own `linkColumn` value
    // (NULL when the row has no such column, which gives an empty set).
    void nestLines(Statement &lines, QLatin1StringView fieldName, QLatin1StringView linkColumn);

    // Runs `rows` (already bound) to its end and hands each payload to the sink.
    // Throws what the statement or the sink throws.
    void writeAll(Statement &rows);

private:
    enum class CellKind : quint8 { Text, Real, Other };
    static QList<CellKind> cellKinds(const QList<FieldDef> &fields);
    static void appendRow(std::string &out, Statement &row, const QList<CellKind> &kinds);
    void appendLines(std::string &out, const QVariant &link);
    void emitChunk(const std::string &prefix, qsizetype rowCount, bool more);

    Sink m_sink;
    Statement *m_lines = nullptr;
    QLatin1StringView m_linesField;
    QString m_linkColumn;
    QList<CellKind> m_lineKinds;
    std::string m_body;     // rows of the payload being filled
    std::string m_lineBody; // lines of the row being written
};
