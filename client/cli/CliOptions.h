#pragma once
// The command line of quenby-cli:
//   quenby-cli --server HOST[:PORT] --user NAME fetch PROVIDER [COMMANDTEXT] [--param name=value ...]
//   quenby-cli --server HOST[:PORT] --user NAME execute PROVIDER COMMANDTEXT [--param name=value ...]
//   quenby-cli --server HOST[:PORT] --user NAME call METHOD [ARG ...]
#include "Params.h"

#include <QString>
#include <QStringList>

struct CliOptions {
    enum class Command { Fetch, Execute, Call };
    QString server;
    QString user;
    Command command = Command::Fetch;
    QString target;      // provider or method
    QString commandText;
    ParamList params;
    QStringList args;    // call arguments
};

// Throws AppError with a usage hint when the arguments do not fit.
CliOptions parseCliOptions(const QStringList &arguments);
QString cliUsage();
