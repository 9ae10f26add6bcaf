#pragma once
// Streams the rows of a statement as the payloads of one fetch answer
// (docs/protocol.md, getRecords): the first payload {"ok", "fields", "rows", "more"},
// then {"rows", "more"} until "more" is false. A payload closes after
// proto::kRowsPerChunk rows or once it holds about kChunkBytes, whichever comes first,
// so neither end has to hold the whole answer twice.
#include "Database.h"
#include "Frame.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1StringView>
#include <functional>
#include <string>

class PacketWriter {
public:
    using Sink = std::function<void(const QByteArray &payload)>;
    static constexpr qsizetype kChunkBytes = 1 << 20;
    // The rows of one payload never grow past this, so a payload always fits the
    // client's answer limit (kMaxAnswerFrameBytes) with room for its other keys.
    static constexpr qsizetype kMaxPayloadBytes = qsizetype(kMaxAnswerFrameBytes) / 2;

    explicit PacketWriter(Sink sink) : m_sink(std::move(sink)) {}

    // Every row additionally carries, in a last field `fieldName`, the rows of `lines`
    // run with its parameter `linkColumn` bound to the row's own `linkColumn` value
    // (NULL when the row has no such column, which gives an empty set).
    void nestLines(Statement &lines, QLatin1StringView fieldName, QLatin1StringView linkColumn);
    // For rows whose lines one statement reads at once (a whole header table, or the
    // headers of one packet): `allLines` reads those lines once, in
    // stored order, and the lines are handed out by their text link instead of one
    // look-up per row (the same sets, in the same order). A row whose link is not a
    // text, or a line table holding a link that is neither text nor NULL, still goes
    // through `lines`.
    void groupLinesFrom(Statement &allLines) { m_allLines = &allLines; }

    // Runs `rows` (already bound) to its end and hands each payload to the sink.
    // Throws what the statement or the sink throws.
    void writeAll(Statement &rows);

private:
    enum class CellKind : quint8 { Text, Real, Other };
    static QList<CellKind> cellKinds(const QList<FieldDef> &fields);
    static void appendRow(std::string &out, Statement &row, const QList<CellKind> &kinds);
    void appendLines(std::string &out, const QVariant &link);
    void appendLinesOf(std::string &out, Statement &row, int linkIndex);
    bool groupAllLines();
    void emitChunk(const std::string &prefix, qsizetype rowCount, bool more);

    Sink m_sink;
    Statement *m_lines = nullptr;
    QLatin1StringView m_linesField;
    QString m_linkColumn;
    QList<CellKind> m_lineKinds;
    Statement *m_allLines = nullptr;
    struct LineGroup {
        qsizetype count = 0;
        std::string body; // the encoded lines, one after the other
    };
    QHash<QByteArray, LineGroup> m_groups; // by link, when every line was read at once
    bool m_grouped = false;
    std::string m_body;     // rows of the payload being filled
    std::string m_lineBody; // lines of the row being written
};
