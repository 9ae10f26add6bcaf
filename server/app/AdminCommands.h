#pragma once
// The one-shot commands of the program: each does its work, prints what it did and
// returns the exit status. Failures print their message on stderr.
#include "CommandLine.h"

int addOperatorCommand(const CommandLine &line);
int generateDemoCommand(const CommandLine &line);
int registerUnitsCommand(const CommandLine &line, const QString &program);
int unregisterUnitsCommand(const CommandLine &line);
int copyToCommand(const CommandLine &line);
// --backup: an online copy of the database (DatabaseBackup.h).
int backupCommand(const CommandLine &line);
// --grant-audit / --revoke-audit: sets an operator's audit right; 2 for an unknown name.
int auditRightCommand(const CommandLine &line, bool grant);
// --verify-history: 0 and the count when the chain holds, 1 naming the first broken entry.
int verifyHistoryCommand(const CommandLine &line);
