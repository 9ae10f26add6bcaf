/*
 * Obtains a password from the environment, from one line of piped input or from two matching
 * terminal entries, tried in that order. readLine does the reading for passwords and for yes/no
 * answers, and prompts go to stderr so that stdout stays free for results.
 */
#include "PasswordPrompt.h"
#include "Error.h"
#include "Operators.h"

#include <QByteArray>

#include <cstdio>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {
QString readLine(bool echoOff)
{
    termios saved = {};
    // False for a pipe or a visible answer; the terminal settings are then neither changed nor
    // restored.
    const bool terminal = echoOff && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    bool gotLine = false;
    for (int c; (c = std::fgetc(stdin)) != EOF;) {
        // Tells an empty line from end of input: a bare newline returns an empty string, while EOF
        // at once throws.
        gotLine = true;
        if (c == '\n')
            break;
        line.push_back(char(c));
    }
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed, so the cursor is moved on here.
        std::fputs("\n", stderr);
    }
    if (!gotLine)
        throw AppError(QStringLiteral("没有读到口令"));
    // Input with CRLF line ends would otherwise leave a carriage return in the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.data(), qsizetype(line.size()));
}
} // namespace

QString readNewPassword(const QString &operatorName)
{
    if (qEnvironmentVariableIsSet("BRONTIDE_PASSWORD"))
        return qEnvironmentVariable("BRONTIDE_PASSWORD");
    if (!::isatty(STDIN_FILENO))
        return readLine(false);
    std::fputs(qPrintable(QStringLiteral("操作员“%1”的口令：").arg(operatorName)), stderr);
    const QString first = readLine(true);
    operators::requirePassword(first);
    std::fputs(qPrintable(QStringLiteral("再输入一次：")), stderr);
    const QString second = readLine(true);
    if (first != second)
        throw AppError(QStringLiteral("两次口令输入不一致"));
    return first;
}

bool confirmAtTerminal(const QString &question)
{
    if (!::isatty(STDIN_FILENO))
        return false;
    std::fputs(qPrintable(question), stderr);
    std::fflush(stderr);
    QString answer;
    try {
        answer = readLine(false).trimmed().toLower();
    } catch (const AppError &) {
        return false; // end of input: no answer is no
    }
    return answer == u"y" || answer == u"yes" || answer == u"是";
}
