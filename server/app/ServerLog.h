#pragma once
// The server's log: one line per message on standard error, which journald picks up
// under systemd:
//
//   2026-07-01 09:30:12.345 warning brontide.login: 登录失败：操作员“张三”，地址 10.0.0.7
//
// local time with milliseconds, level (debug, info, warning, error, fatal), category,
// message. Under journald each line also starts with its syslog priority ("<4>"), so
// `journalctl -p warning` filters by level. A line break inside a message is written
// as " | ", so one message stays one line.
#include <QLoggingCategory>
#include <QString>

#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcServer) // brontide.server: start, settings, stop

enum class LogLevel { Debug, Info, Warning, Error };

// "debug", "info", "warning" or "error" (any letter case); nothing for other text.
std::optional<LogLevel> logLevelFromName(const QString &name);
// The filter rules that let through messages of this level and above, for every
// category (the program's and Qt's own). QT_LOGGING_RULES still overrides them.
QString loggingRules(LogLevel level);

// Installs the format and the level for the whole process. Call once, early in main.
void installServerLog(LogLevel level);
