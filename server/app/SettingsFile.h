#pragma once
// The server's settings file: INI, group [server], read with QSettings.
//
//   [server]
//   port = 2110
//   listen = 127.0.0.1
//   database = /var/lib/brontide/sale.db
//   log-level = info
//   statement-timeout = 30
//
// Every key is optional; the command line overrides each. A key the server does not
// know, a key outside [server], or a file QSettings cannot read is refused, so a
// misspelt setting never goes unnoticed.
#include "OptionParser.h"

#include <QList>
#include <QString>

#include <utility>

inline const QString kDefaultSettingsFile = QStringLiteral("/etc/brontide/brontide.conf");

// The keys a settings file may hold, in the order the help lists them.
const QStringList &settingsKeys();

// The [server] entries of the file, as (key, value) in the file's key order. Throws
// UsageError naming the file (and the key) when it cannot be read or holds an unknown
// key. A missing file is an error here: the caller decides whether it may be missing.
QList<std::pair<QString, QString>> readSettingsFile(const QString &path);
