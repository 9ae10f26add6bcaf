#pragma once
// The command line of quenby-cli:
//   quenby-cli --server HOST[:PORT] --user NAME fetch PROVIDER [COMMANDTEXT] [--param name=value ...]
//   quenby-cli --server HOST[:PORT] --user NAME execute PROVIDER COMMANDTEXT [--param name=value ...]
//   quenby-cli --server HOST[:PORT] --user NAME call METHOD [ARG ...]
//   quenby-cli --server HOST[:PORT] --user NAME print-invoice NUMBER... --pdf FILE
//   quenby-cli --server HOST[:PORT] --user NAME audit|unaudit NUMBER
//   quenby-cli --server HOST[:PORT] --user NAME history [--invoice NUMBER] [--from DATE] [--to DATE]
#include "ClientTls.h"
#include "Params.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

struct CliOptions {
    enum class Command { Fetch, Execute, Call, PrintInvoice, Audit, Unaudit, History };
    QString server;
    QString user;
    Command command = Command::Fetch;
    QString target;      // provider or method; audit, unaudit: the invoice number
    QString commandText;
    ParamList params;
    QStringList args;    // call arguments; print-invoice: the invoice numbers
    QString pdfPath;     // print-invoice: the PDF file written
    QString invoice;     // history: the invoice whose changes are listed
    QDate from, to;      // history: the days listed; null: no limit
    ClientTls tls;
};

// Throws UsageError when the arguments do not fit; --help and --version leave
// options empty and are reported by readCliOptions only.
CliOptions parseCliOptions(const QStringList &arguments);
// Parses into options; prints help or version (status 0) or a malformed command line's
// message (status 2) and returns the status when the program should end at once.
std::optional<int> readCliOptions(const QStringList &arguments, CliOptions &options);
QString cliUsage();
