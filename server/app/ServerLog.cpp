/*
 * Writes each Qt log message as a single line on standard error and sets which levels get through.
 * installServerLog finds out whether standard error is the journal, hands writeLine to Qt as its
 * message handler and gives loggingRules' text to QLoggingCategory. Qt then filters by category
 * and level before it calls writeLine, which therefore checks no level itself.
 */
#include "ServerLog.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QMutex>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcServer, "brontide.server", QtInfoMsg)

namespace {

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "error";
    case QtFatalMsg:
        return "fatal";
    }
    return "info";
}

// Syslog counts down as severity rises: 7 is debug and 2 is critical, which stands here for Qt's
// fatal. Nothing maps to 5, notice.
int syslogPriority(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return 7;
    case QtInfoMsg:
        return 6;
    case QtWarningMsg:
        return 4;
    case QtCriticalMsg:
        return 3;
    case QtFatalMsg:
        return 2;
    }
    return 6;
}

// systemd names the journal stream it connected to standard error ("device:inode").
bool stderrIsJournal()
{
    // The variable is inherited, so it may still be set after standard error was redirected to a
    // file. Comparing device and inode with the descriptor's own tells the two cases apart.
    const QByteArray stream = qgetenv("JOURNAL_STREAM");
    if (stream.isEmpty())
        return false;
    struct stat st {};
    if (fstat(STDERR_FILENO, &st) != 0)
        return false;
    return stream == QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino));
}

bool g_journal = false;

void writeLine(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QString text = message;
    // Trailing line breaks go first, or the line would end in " | ". CRLF is then replaced before
    // LF, so that no carriage return is left behind.
    while (text.endsWith(u'\n'))
        text.chop(1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" | ")).replace(u'\n', QStringLiteral(" | "));
    QByteArray line;
    if (g_journal)
        line += '<' + QByteArray::number(syslogPriority(type)) + '>';
    line += QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    line += ' ';
    line += levelName(type);
    line += ' ';
    line += context.category ? context.category : "default";
    line += ": ";
    line += text.toUtf8();
    line += '\n';
    // One write per line, so lines of different threads never interleave.
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

} // namespace

std::optional<LogLevel> logLevelFromName(const QString &name)
{
    static const struct { const char *name; LogLevel level; } levels[] = {
        {"debug", LogLevel::Debug}, {"info", LogLevel::Info}, {"warning", LogLevel::Warning}, {"error", LogLevel::Error}};
    for (const auto &entry : levels)
        if (name.compare(QLatin1StringView(entry.name), Qt::CaseInsensitive) == 0)
            return entry.level;
    return std::nullopt;
}

// Debug needs rules that switch lines on, because a category declared with QtInfoMsg, as lcServer
// is, has debug off by default. The other levels switch off what lies below them: Warning turns
// off debug and info and leaves the rest alone.
QString loggingRules(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        // The program's own debug lines; Qt's internals stay quiet unless asked for.
        return QStringLiteral("brontide.*.debug=true\ndefault.debug=true");
    case LogLevel::Info:
        return QStringLiteral("*.debug=false\n*.info=true");
    case LogLevel::Warning:
        return QStringLiteral("*.debug=false\n*.info=false");
    case LogLevel::Error:
        return QStringLiteral("*.debug=false\n*.info=false\n*.warning=false");
    }
    return {};
}

void installServerLog(LogLevel level)
{
    // Set before the handler is installed, because writeLine reads it for its first line already.
    g_journal = stderrIsJournal();
    qInstallMessageHandler(writeLine);
    QLoggingCategory::setFilterRules(loggingRules(level));
}
