#pragma once
// "Registration" of the server on Linux: a systemd socket unit that listens on the
// server's port and a service unit that starts this program on the first connection
// (with -automation). Made from the templates brontide.socket and brontide.service.
#include "ServerOptions.h"

#include <QString>
#include <QStringList>

struct UnitPlan {
    QString directory;   // where the units go
    bool userUnits;      // systemctl --user
};

// The directory given, or the system's (root) or the user's unit folder.
UnitPlan unitPlan(const QString &requestedDirectory);

// Writes both units pointing at `program` and the options' database, port and address.
// Returns the files written. Throws AppError (templates missing, folder not writable).
QStringList installUnits(const UnitPlan &plan, const QString &program, const ServerOptions &options);
// Removes both units; returns the files removed (none is not an error).
QStringList removeUnits(const UnitPlan &plan);

// A value quoted for an ExecStart= line: systemd's quoting, with % and $ doubled.
QString quotedForExecStart(const QString &value);
