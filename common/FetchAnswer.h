#pragma once
// Reading the answer frames of one getRecords (docs/protocol.md): the first frame
// {"ok", "fields", "rows", "more"}, then {"rows", "more"} frames while "more" is true;
// an error may end the series in place of any frame.
#include "FieldDef.h"

#include <QByteArray>
#include <QList>
#include <exception>

class CborCursor;

// Receives a fetch answer as it is decoded, so rows go straight into their final
// store without an intermediate copy.
class FetchSink {
public:
    virtual ~FetchSink() = default;
    // Called once, before any row, with the packet's field definitions.
    virtual void beginFetch(const QList<FieldDef> &fields) = 0;
    // The cursor stands on one row (an array of cells in field order). The sink must
    // consume exactly that row and may throw ProtocolError on malformed content; any
    // other exception abandons the fetch on the client's side only (see read()).
    virtual void readRow(CborCursor &cursor) = 0;
};

class FetchAnswerReader {
public:
    explicit FetchAnswerReader(FetchSink &sink) : m_sink(sink) {}

    // Reads the next frame of the answer and returns whether another follows. Keys may
    // come in any order (rows before fields are held until the fields are read).
    // Throws ProtocolError when the frame breaks the protocol: the connection must
    // end. Throws AppError with the server's message when the server refused: that
    // frame ends the answer. A sink that fails (other than ProtocolError) stops taking
    // rows, but every frame is still read so the conversation stays in step; its
    // exception is rethrown by finish() or with the last frame. Rows reach the sink as
    // they are read: when read() throws, the rows delivered so far belong to a failed
    // answer and the caller drops them.
    bool read(const QByteArray &payload);
    // After the frame that said no more follow: rethrows a failure of the sink.
    void finish();

private:
    struct Frame {
        bool sawOk = false;
        bool ok = true;
        bool more = false;
        QString error;
        qsizetype heldRows = -1; // offset of a rows array that came before the fields
    };
    // One pass over the frame's map. With deliver false, rows and fields are skipped
    // (the rescan after a sink gave up in the middle of a row).
    Frame scan(const QByteArray &payload, bool deliver);
    void deliverFields(const QList<FieldDef> &fields);
    // Reads a rows array into the sink; false when the sink gave up inside it.
    bool deliverRows(CborCursor &cursor);

    FetchSink &m_sink;
    bool m_first = true;
    bool m_fieldsKnown = false;
    std::exception_ptr m_sinkError;
};
