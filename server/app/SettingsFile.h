#pragma once
// The server's settings file: INI, group [server], one "key = value" a line.
//
//   [server]
//   port = 2110                 # a comment after a value
//   database = "/srv/sales #2/sale.db"
//
// Lines starting with # or ; are comments, and so is the rest of a line from a # or ;
// that follows a blank; a value holding one that way is written in double quotes
// (inside them \" is a quote and \\ a backslash). Every key is optional; the command
// line overrides each. A key the caller does not know, a key outside [server], a key
// given twice, a line that is none of these or a file that cannot be read is refused,
// so a misspelt setting never goes unnoticed.
#include "OptionParser.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

inline const QString kDefaultSettingsFile = QStringLiteral("/etc/brontide/brontide.conf");

// The [server] entries of the file, as (key, value) in the file's order, each key one
// of `keys`. Throws UsageError naming the file (with the line or key) when it cannot
// be read or breaks a rule above. A missing file is an error here: the caller decides
// whether it may be missing.
QList<std::pair<QString, QString>> readSettingsFile(const QString &path, const QStringList &keys);
