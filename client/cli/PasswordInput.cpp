/*
 * Prompts on stderr, so the prompt never mixes with redirected output, reads one line from stdin
 * with echo off and then puts the saved terminal settings back.
 */
#include "PasswordInput.h"
#include "Error.h"

#include <QByteArray>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

QString readPassword(const QString &user)
{
    if (qEnvironmentVariableIsSet("QUENBY_PASSWORD"))
        return qEnvironmentVariable("QUENBY_PASSWORD");
    if (!isatty(STDIN_FILENO))
        throw AppError(QStringLiteral("请设置环境变量 QUENBY_PASSWORD，或在终端上运行以输入口令"));
    std::fprintf(stderr, "%s", QStringLiteral("%1 的口令：").arg(user).toUtf8().constData());
    std::fflush(stderr);
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // TCSAFLUSH also drops input typed before echo went off, so it cannot become part of the
    // password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    QByteArray line;
    int c;
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line.append(char(c));
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    std::fprintf(stderr, "\n");
    if (line.endsWith('\r'))
        line.chop(1);
    const QString password = QString::fromUtf8(line);
    line.fill('\0');
    return password;
}
