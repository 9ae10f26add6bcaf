#pragma once
// The command line of every program of the system, described as a table: options with
// or without a value, start switches that may begin with "-", "/" or "--" in any
// letter case, and positional words. --help and --version come built in. Messages are
// Chinese; a malformed command line ends the program with exit status 2.
//
//   OptionParser parser(u"Brontide"_s, u"Brontide [选项]"_s, u"销售服务器"_s);
//   parser.value({u"port"_s}, u"N"_s, u"监听的端口"_s, [&](const QString &v) { port = parsePort(v, u"--port"_s); });
//   if (const std::optional<int> exit = parser.process(arguments)) return *exit;
#include "Error.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A command line that does not fit; thrown by the parser and by value handlers.
class UsageError : public AppError {
public:
    using AppError::AppError;
};

class OptionParser {
public:
    using Flag = std::function<void()>;
    using Value = std::function<void(const QString &)>;

    OptionParser(const QString &program, const QString &usage, const QString &summary);

    // "--name" (or "-x" for a one-letter name). Handlers may throw UsageError.
    void flag(const QStringList &names, const QString &help, Flag onSet);
    // "--name VALUE" or "--name=VALUE".
    void value(const QStringList &names, const QString &valueName, const QString &help, Value onValue);
    // "-word", "/word" or "--word", without regard to letter case.
    void switchWord(const QString &word, const QString &help, Flag onSet);
    // Options another layer reads itself (the window system's "-style fusion"): taken
    // with their value, if they have one, and otherwise ignored. Not shown in the help.
    void passThrough(const QStringList &singleDashNames, bool takesValue);
    // "--name", "--name=VALUE" or "--name VALUE" refused with this message, whatever
    // follows (a password never belongs on a command line). Not shown in the help.
    void refuse(const QString &name, const QString &message);
    // Words that are not options, in order. Without a handler, any is an error.
    void positionals(const QString &syntax, Value onWord);
    // Asked before each further argument: true once every remaining argument is a
    // positional word, even one that starts with "-".
    void positionalOnlyWhen(std::function<bool()> rest);
    // Lines printed after the option list of --help.
    void epilogue(const QString &text);

    // Parses; on --help or --version prints to standard output and returns 0, on a
    // malformed command line prints the message and a hint to standard error and
    // returns 2; returns nothing when the program should go on.
    std::optional<int> process(const QStringList &arguments);

    // Reports a command line that parsed but does not fit, as process() reports its
    // own errors; returns 2.
    int reportUsageError(const QString &message) const;

    // The same without printing: throws UsageError; true when --help or --version
    // was asked for (helpText()/versionText() say what to print).
    bool parse(const QStringList &arguments);
    bool helpRequested() const { return m_help; }
    QString helpText() const;
    QString versionText() const;

private:
    struct Entry {
        QStringList names;
        QString valueName; // empty: takes no value
        QString help;
        Flag onFlag;
        Value onValue;
        bool isSwitch = false;
        bool hidden = false;
        bool singleDash = false;
    };
    const Entry *find(const QString &argument, QString *inlineValue) const;
    static QString spelling(const Entry &entry);

    QString m_program;
    QString m_usage;
    QString m_summary;
    QString m_epilogue;
    QString m_positionalSyntax;
    QList<Entry> m_entries;
    Value m_onPositional;
    std::function<bool()> m_restPositional;
    bool m_help = false;
    bool m_version = false;
};

// A port number 1..65535 (0 too when allowed: "any free port") given to option;
// throws UsageError naming both.
quint16 parsePort(const QString &text, const QString &option, bool allowZero = false);
// "HOST", "HOST:PORT" or "[IPV6]:PORT" with the port checked; throws UsageError.
struct HostPort {
    QString host;
    std::optional<quint16> port;
};
HostPort parseHostPort(const QString &text, const QString &option);
