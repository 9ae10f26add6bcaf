/*
 * Describes a command line as a table of entries and runs the arguments against it. The setup
 * calls only append to the table or store handlers; parse() then walks the arguments left to
 * right, has find() pick the entry for each, and calls that entry's handler at once. Results leave
 * through the handlers, apart from the help and version flags, so handlers run in command-line
 * order and those before a bad argument have already taken effect. Errors travel as UsageError,
 * which process() turns into a message on standard error and exit status 2.
 */
#include "OptionParser.h"

#include <cstdio>

#ifndef SALES_VERSION
#define SALES_VERSION "0"
#endif

namespace {
void print(FILE *out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    std::fflush(out);
}

QString dashed(const QString &name)
{
    // One-letter names get one dash and longer ones two, so "h" becomes "-h" and "help" becomes
    // "--help". Both matching and the help text go through here, which keeps them in agreement.
    return name.size() == 1 ? u'-' + name : QStringLiteral("--") + name;
}
} // namespace

OptionParser::OptionParser(const QString &program, const QString &usage, const QString &summary)
    : m_program(program), m_usage(usage), m_summary(summary)
{
    // These handlers capture this, so the flags they set are those of the object being
    // constructed; the parser has to stay where it was built.
    flag({QStringLiteral("help"), QStringLiteral("h")}, QStringLiteral("显示本说明后退出"), [this] { m_help = true; });
    flag({QStringLiteral("version")}, QStringLiteral("显示版本后退出"), [this] { m_version = true; });
}

void OptionParser::flag(const QStringList &names, const QString &help, Flag onSet)
{
    m_entries.append({names, {}, help, std::move(onSet), {}, false, false, false});
}

void OptionParser::value(const QStringList &names, const QString &valueName, const QString &help, Value onValue)
{
    m_entries.append({names, valueName, help, {}, std::move(onValue), false, false, false});
}

void OptionParser::switchWord(const QString &word, const QString &help, Flag onSet)
{
    m_entries.append({{word}, {}, help, std::move(onSet), {}, true, false, false});
}

void OptionParser::passThrough(const QStringList &singleDashNames, bool takesValue)
{
    // A non-empty valueName is what marks an entry as taking a value, so the placeholder is needed
    // even though hidden entries never reach the help. Both handlers do nothing, since parse()
    // calls one or the other without checking that it is set.
    m_entries.append({singleDashNames, takesValue ? QStringLiteral("VALUE") : QString(), {}, [] {},
                      [](const QString &) {}, false, true, true});
}

void OptionParser::refuse(const QString &name, const QString &message)
{
    // With valueName empty, find() also matches "--name=VALUE", and hidden makes parse() call the
    // handler before it looks at an inline value. The throw ends parsing, so a value in the next
    // argument is never reached.
    m_entries.append({{name}, {}, {}, [message] { throw UsageError(message); }, {}, false, true, false});
}

void OptionParser::positionals(const QString &syntax, Value onWord)
{
    m_positionalSyntax = syntax;
    m_onPositional = std::move(onWord);
}

void OptionParser::positionalOnlyWhen(std::function<bool()> rest)
{
    m_restPositional = std::move(rest);
}

void OptionParser::epilogue(const QString &text)
{
    m_epilogue = text;
}

// Returns the first match in table order, so an entry added earlier wins over a later one with the
// same spelling. The pointer leads into m_entries and holds only while no entry is added.
// inlineValue is written only for the "=" form; parse() relies on it staying null otherwise.
const OptionParser::Entry *OptionParser::find(const QString &argument, QString *inlineValue) const
{
    for (const Entry &entry : m_entries) {
        for (const QString &name : entry.names) {
            if (entry.isSwitch) {
                QStringView word(argument);
                // The two-dash test must come before the one-dash test: otherwise "--word" would
                // lose a single dash and compare as "-word".
                if (word.startsWith(u"--"))
                    word = word.mid(2);
                else if (word.startsWith(u'-') || word.startsWith(u'/'))
                    word = word.mid(1);
                else
                    continue;
                if (word.compare(name, Qt::CaseInsensitive) == 0)
                    return &entry;
                continue;
            }
            const QString spelled = entry.singleDash ? u'-' + name : dashed(name);
            if (argument == spelled)
                return &entry;
            if (!entry.valueName.isEmpty() && !entry.singleDash && argument.startsWith(spelled + u'=')) {
                *inlineValue = argument.mid(spelled.size() + 1);
                return &entry;
            }
            if (entry.valueName.isEmpty() && argument.startsWith(spelled + u'=')) {
                *inlineValue = argument.mid(spelled.size() + 1);
                return &entry; // reported below: a flag takes no value
            }
        }
    }
    return nullptr;
}

bool OptionParser::parse(const QStringList &arguments)
{
    // Only these two flags are reset for a new run; whatever the handlers changed outside the
    // parser stays.
    m_help = m_version = false;
    bool restPositional = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Asked again before each argument until it first answers true, since the handlers run so
        // far may change the answer. After that it stays true for the rest of the line.
        if (!restPositional && m_restPositional)
            restPositional = m_restPositional();
        // A lone "-" or "/" is too short to be an option and goes to the positional handler.
        const bool looksLikeOption = argument.size() > 1 && (argument.startsWith(u'-') || argument.startsWith(u'/'));
        QString inlineValue;
        // Once the rest is positional, find() is not consulted at all, so even "--help" is handed
        // on as a word.
        const Entry *entry = restPositional || !looksLikeOption ? nullptr : find(argument, &inlineValue);
        if (!entry) {
            // "/" alone or a path such as /tmp/x is a word, not a switch.
            if (!restPositional && argument.startsWith(u'-') && argument.size() > 1)
                throw UsageError(QStringLiteral("未知选项：%1").arg(argument));
            if (!m_onPositional)
                throw UsageError(QStringLiteral("多余的参数：%1").arg(argument));
            m_onPositional(argument);
            continue;
        }
        const QString name = argument.section(u'=', 0, 0);
        if (entry->valueName.isEmpty()) {
            if (entry->hidden) { // refused or passed through: whatever follows does not matter
                entry->onFlag();
                continue;
            }
            if (!inlineValue.isNull())
                throw UsageError(QStringLiteral("选项 %1 不接受取值").arg(name));
            entry->onFlag();
            continue;
        }
        // Null means no "=" was given, so the next argument is consumed as it stands, even if it
        // begins with "-": "--port --help" gives the value "--help".
        if (inlineValue.isNull()) {
            if (i + 1 >= arguments.size())
                throw UsageError(QStringLiteral("选项 %1 缺少取值").arg(name));
            inlineValue = arguments[++i];
        }
        entry->onValue(inlineValue);
    }
    // Reached only after the whole line has been read: --help does not stop the loop, so an
    // unknown option after it still throws.
    return m_help || m_version;
}

std::optional<int> OptionParser::process(const QStringList &arguments)
{
    try {
        if (parse(arguments)) {
            // Help wins when both --help and --version were given.
            print(stdout, m_help ? helpText() : versionText());
            return 0;
        }
        return std::nullopt;
    } catch (const UsageError &error) {
        return reportUsageError(error.message());
    }
}

int OptionParser::reportUsageError(const QString &message) const
{
    // All three texts go into one arg() call, so a "%1" inside the message is not taken for a
    // placeholder.
    print(stderr, QStringLiteral("%1：%2\n用法：%3\n（%1 --help 显示全部选项）\n").arg(m_program, message, m_usage));
    return 2;
}

QString OptionParser::spelling(const Entry &entry)
{
    QStringList names;
    for (const QString &name : entry.names)
        names << (entry.isSwitch ? u'-' + name : dashed(name));
    QString text = names.join(QStringLiteral(", "));
    if (!entry.valueName.isEmpty())
        text += u' ' + entry.valueName;
    return text;
}

QString OptionParser::helpText() const
{
    QString text = QStringLiteral("用法：%1\n%2\n").arg(m_usage, m_summary);
    QList<std::pair<QString, QString>> rows;
    qsizetype width = 0;
    for (const Entry &entry : m_entries) {
        if (entry.hidden)
            continue;
        rows.append({spelling(entry), entry.help});
        width = std::max(width, rows.last().first.size());
    }
    // The column is as wide as the longest spelling, but at most 26 characters, so one long option
    // does not push all help texts to the right. A spelling of 30 characters gets a line of its
    // own and its help follows on the next, indented by 2 + 26 + 2 = 30 columns like the others.
    width = std::min<qsizetype>(width, 26);
    text += QStringLiteral("\n选项：\n");
    for (const auto &[spelled, help] : rows) {
        if (spelled.size() > width)
            text += QStringLiteral("  %1\n  %2  %3\n").arg(spelled, QString(width, u' '), help);
        else
            text += QStringLiteral("  %1  %2\n").arg(spelled.leftJustified(width), help);
    }
    if (!m_epilogue.isEmpty())
        text += u'\n' + m_epilogue + u'\n';
    return text;
}

QString OptionParser::versionText() const
{
    return QStringLiteral("%1 %2\n").arg(m_program, QStringLiteral(SALES_VERSION));
}

quint16 parsePort(const QString &text, const QString &option, bool allowZero)
{
    bool ok = false;
    // The number is compared as uint before it is narrowed, so 65536 is refused rather than
    // wrapped to 0. Empty text, letters and a minus sign leave ok false.
    const uint port = text.trimmed().toUInt(&ok);
    const uint lowest = allowZero ? 0 : 1;
    if (!ok || port < lowest || port > 65535)
        throw UsageError(QStringLiteral("%1 的端口“%2”无效，应为 %3 到 65535 之间的整数").arg(option, text).arg(lowest));
    return quint16(port);
}

HostPort parseHostPort(const QString &text, const QString &option)
{
    const QString address = text.trimmed();
    HostPort result;
    QString portText;
    bool hasPort = false;
    // Brackets separate the colons of an IPv6 address from that of the port: "[::1]:211" has its
    // "]" at index 4, giving host "::1" and port text "211". After "]" only nothing or ":" may
    // follow.
    if (address.startsWith(u'[')) {
        const qsizetype end = address.indexOf(u']');
        if (end < 0)
            throw UsageError(QStringLiteral("%1 的地址“%2”缺少“]”").arg(option, text));
        result.host = address.mid(1, end - 1);
        const QString rest = address.mid(end + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':'))
                throw UsageError(QStringLiteral("%1 的地址“%2”无效").arg(option, text));
            hasPort = true;
            portText = rest.mid(1);
        }
    } else if (address.count(u':') == 1) {
        result.host = address.section(u':', 0, 0);
        portText = address.section(u':', 1);
        hasPort = true;
    } else {
        result.host = address; // a name, an IPv4 address or a bare IPv6 address
    }
    // Catches empty text as well as ":211" and "[]:211".
    if (result.host.isEmpty())
        throw UsageError(QStringLiteral("%1 缺少主机名或地址").arg(option));
    // "db:" counts as having a port, so its empty port text is refused here rather than read as no
    // port. Port 0 is refused too, as allowZero keeps its default.
    if (hasPort)
        result.port = parsePort(portText, option);
    return result;
}
