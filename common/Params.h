#pragma once
// Named parameters of a command text: ":name" markers outside quoted literals.
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QCborValue;

struct Param {
    QString name;
    QVariant value; // invalid = null
    bool operator==(const Param &) const = default;
};
using ParamList = QList<Param>;

// Marker names in order of first appearance, each once. A colon inside '...' or
// "..." literals, a "::" cast, or a colon not followed by a letter, digit or '_'
// is not a marker.
QStringList parameterNames(const QString &sql);

QCborValue paramsToCbor(const ParamList &params);
// More values than any statement may bind.
inline constexpr qsizetype kMaxParams = 999;

// Throws ProtocolError on malformed input or more than kMaxParams entries.
ParamList paramsFromCbor(const QCborValue &value);
