#pragma once
// Answer payloads of docs/protocol.md: {"ok": true, ...} or {"ok": false, "error": text}.
#include <QByteArray>
#include <QCborMap>
#include <QString>

// The error answer {"ok": false, "error": message} as one payload.
QByteArray errorPayload(const QString &message);

// A whole answer (every op but getRecords). Throws ProtocolError unless the payload is
// exactly one CBOR map whose "ok" is a boolean; throws AppError with the server's
// message when "ok" is false.
QCborMap readAnswer(const QByteArray &payload);
// The same checks, but an answer whose "ok" is false is returned as it came, for the
// ops whose refusals carry more than their text.
QCborMap readAnswerMap(const QByteArray &payload);
