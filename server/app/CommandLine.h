#pragma once
// The Brontide command line: options of the running server, the administrator's
// one-shot commands and the start switches (which may begin with "-" or "/").
#include "ServerOptions.h"

#include <QString>
#include <QStringList>

struct CommandLine {
    enum class Action { Run, Help, AddOperator, GenerateDemo, RegisterUnits, UnregisterUnits };
    Action action = Action::Run;
    ServerOptions options;   // databasePath empty: sale.db beside the program
    QString operatorName;    // --add-operator
    int demoInvoices = 0;    // --generate-demo
    QString unitDir;         // --unit-dir: where -regserver puts the systemd units
};

// Throws AppError with a message naming the offending argument.
CommandLine parseCommandLine(const QStringList &arguments);
QString usageText();
