#pragma once
// One cell value on the wire. Null is an invalid QVariant; text, 64-bit integer,
// double, bool, date-time (QDateTime, sent as an RFC 3339 text with tag 0) and
// bytes are the scalar kinds. A nested cell is an array of rows (arrays of cells)
// and is handled by the packet code, not here.
#include <QVariant>

class QCborStreamWriter;
class QCborValue;

void writeCell(QCborStreamWriter &writer, const QVariant &value);
QCborValue cellToCbor(const QVariant &value);
// Throws ProtocolError for arrays, maps and other kinds that are not a scalar cell.
QVariant cellFromCbor(const QCborValue &value);
