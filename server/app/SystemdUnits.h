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
    bool systemdReads = false; // the folder systemd itself reads (no --unit-dir)
};

// The directory given, or the system's (root) or the user's unit folder.
UnitPlan unitPlan(const QString &requestedDirectory);

// The units an installation of this program brought (a package's, or those of
// cmake --install) in the system's unit folders or beside the program's own prefix.
QStringList packagedUnits(const QString &program);

// Writes both units pointing at `program` and the options' database, port and address.
// System units keep the packaged service's confinement: the system user brontide and
// a read-only machine, the database's folder the one place it may write. Returns the
// files written. Throws AppError (system units beside packaged ones, which units in
// /etc would silently replace; templates missing; folder not writable), before it
// writes anything.
QStringList installUnits(const UnitPlan &plan, const QString &program, const ServerOptions &options);
// Removes both units; returns the files removed (none is not an error). Refuses with
// AppError, before it removes anything, while systemd still has the socket enabled or
// either unit running, or when the folder may not be written.
QStringList removeUnits(const UnitPlan &plan);

// A value quoted for an ExecStart= line: systemd's quoting, with % and $ doubled.
QString quotedForExecStart(const QString &value);
