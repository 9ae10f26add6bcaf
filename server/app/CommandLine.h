#pragma once
// The Brontide command line: options of the running server, the administrator's
// one-shot commands and the start switches (which may begin with "-" or "/").
#include "ServerOptions.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CommandLine {
    enum class Action { Run, Help, Version, AddOperator, GenerateDemo, RegisterUnits, UnregisterUnits, CopyTo, Backup };
    Action action = Action::Run;
    ServerOptions options;   // databasePath empty: sale.db beside the program
    QString operatorName;    // --add-operator
    int demoInvoices = 0;    // --generate-demo
    QString unitDir;         // --unit-dir: where -regserver puts the systemd units
    QString backupTarget;    // --backup: file or folder that receives a copy of --database
    QString copyTarget;      // --copy-to: the database that receives a copy of --database
};

// Throws UsageError with a message naming the offending argument.
CommandLine parseCommandLine(const QStringList &arguments);
// Parses into line; prints help or version (status 0) or a malformed command line's
// message (status 2) and returns the status when the program should end at once.
std::optional<int> readCommandLine(const QStringList &arguments, CommandLine &line);
QString usageText();
