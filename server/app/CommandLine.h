#pragma once
// The Brontide command line: options of the running server, the administrator's
// one-shot commands and the start switches (which may begin with "-" or "/").
#include "ServerLog.h"
#include "ServerOptions.h"
#include "SettingsFile.h"

#include <QString>
#include <QStringList>

#include <optional>

struct CommandLine {
    enum class Action { Run, Help, Version, AddOperator, GenerateDemo, RegisterUnits, UnregisterUnits, CopyTo, Backup,
                        GrantAudit, RevokeAudit, VerifyHistory };
    Action action = Action::Run;
    ServerOptions options;   // databasePath empty: defaultDatabasePath()
    QString operatorName;    // --add-operator, --grant-audit, --revoke-audit
    bool resetPassword = false; // --reset-password: --add-operator may replace a password
    int demoInvoices = 0;    // --generate-demo
    QString unitDir;         // --unit-dir: where -regserver puts the systemd units
    QString backupTarget;    // --backup: file or folder that receives a copy of --database
    QString copyTarget;      // --copy-to: the database that receives a copy of --database
    LogLevel logLevel = LogLevel::Info;
    QString settingsFile;    // the settings file read, empty when there was none
};

// Reads the command line and then the settings file (--config FILE, or
// `defaultSettingsFile` when it exists) for what the command line leaves unset.
// Throws UsageError with a message naming the offending argument, or the file and key.
CommandLine parseCommandLine(const QStringList &arguments, const QString &defaultSettingsFile = kDefaultSettingsFile);
// The same into line; prints help or version (status 0) or a malformed command line's
// or settings file's message (status 2) and returns the status when the program should
// end at once.
std::optional<int> readCommandLine(const QStringList &arguments, CommandLine &line,
                                   const QString &defaultSettingsFile = kDefaultSettingsFile);
QString usageText();

// Where the database lies when neither --database nor the settings file names one:
// /var/lib/brontide/sale.db for an installed program (one in a folder named bin),
// sale.db beside the program in a build tree.
QString defaultDatabasePath(const QString &programFolder);
