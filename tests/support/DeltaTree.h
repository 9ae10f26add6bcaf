#pragma once
// The change log as a QCborValue tree: the plain reading of the format, kept as the
// reference that readDelta and encodeDelta are held to by the tests and the fuzz
// target. No program uses it (a tree of a large change log costs many times its size).
#include "Delta.h"

#include <QCborValue>

QCborValue deltaToCbor(const Delta &delta);
// Throws ProtocolError on malformed input (unknown kind, value count not matching
// the field names, a duplicate id, lines without a detail field).
Delta deltaFromCbor(const QCborValue &value);
