/*
 * Reads the settings file strictly: it returns the [server] entries in file order or throws
 * UsageError at the first thing it cannot accept. readSettingsFile checks and decodes the whole
 * file, then takes it line by line, keeping the current group and the line on which each key was
 * seen. What follows the first "=" goes to valueOf, which strips quotes and comments and hands an
 * error back as text, so that the caller can put the path, line and key in front.
 */
#include "SettingsFile.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

namespace {
QString prefix(const QString &path)
{
    return QStringLiteral("设置文件“%1”").arg(path);
}

bool startsComment(QChar c)
{
    return c == u'#' || c == u';';
}

// The value after "=": quoted, or up to a comment that follows a blank.
struct Value {
    QString text;
    QString error; // empty when the value is well formed
};

Value valueOf(const QString &raw)
{
    const QString text = raw.trimmed();
    if (!text.startsWith(u'"')) {
        // A comment right after "=" means an empty value, not an error; the key still gets its
        // entry.
        if (!text.isEmpty() && startsComment(text.front()))
            return {};
        // Starts at 1 because each step looks at the character before. "2110  # port" is cut at
        // index 6 and trimmed to "2110", while "a#b" stays whole, since no blank comes before its
        // "#".
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (startsComment(text.at(i)) && text.at(i - 1).isSpace())
                return {text.left(i).trimmed(), {}};
        }
        return {text, {}};
    }
    QString value;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && i + 1 < text.size() && (text.at(i + 1) == u'"' || text.at(i + 1) == u'\\')) {
            value += text.at(++i);
        } else if (c == u'"') {
            // After the closing quote only blanks or a comment may follow, and here the comment
            // needs no blank before it.
            const QString rest = text.mid(i + 1).trimmed();
            if (!rest.isEmpty() && !startsComment(rest.front()))
                return {{}, QStringLiteral("引号之后还有“%1”（注释请以 # 开头）").arg(rest)};
            return {value, {}};
        } else {
            value += c;
        }
    }
    return {{}, QStringLiteral("引号没有结束")};
}
} // namespace

QList<std::pair<QString, QString>> readSettingsFile(const QString &path, const QStringList &keys)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw UsageError(prefix(path) + QStringLiteral("不存在"));
    if (info.isDir())
        throw UsageError(prefix(path) + QStringLiteral("是一个文件夹，应为设置文件"));
    QFile file(path);
    if (!info.isReadable() || !file.open(QIODevice::ReadOnly))
        throw UsageError(prefix(path) + QStringLiteral("无法读取：没有读权限"));
    QStringDecoder decode(QStringDecoder::Utf8);
    // The conversion to QString runs the decoder, so hasError can be asked only after this line.
    QString text = decode(file.readAll());
    if (decode.hasError())
        throw UsageError(prefix(path) + QStringLiteral("不是 UTF-8 文本"));
    // A byte order mark is not a blank, so trimmed would leave it in front of the first "[" or key
    // and that line would be refused.
    if (text.startsWith(QChar(0xfeff)))
        text.remove(0, 1);

    QList<std::pair<QString, QString>> entries;
    QHash<QString, int> lineOfKey;
    QString group;
    const QStringList lines = text.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const int lineNumber = int(n) + 1;
        // Trimming also removes the carriage return of a file with CRLF line ends.
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || startsComment(line.front()))
            continue;
        const auto where = [&] { return prefix(path) + QStringLiteral("第 %1 行").arg(lineNumber); };
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            const QString rest = close < 0 ? QString() : line.mid(close + 1).trimmed();
            if (close < 0 || (!rest.isEmpty() && !startsComment(rest.front())))
                throw UsageError(where() + QStringLiteral("的组名写法有误：应为“[server]”"));
            // For "[server]" the bracket closes at index 7, so the 6 characters from index 1 are
            // the name.
            group = line.mid(1, close - 1).trimmed();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        // -1 means no "=" at all, 0 means nothing stands before it. The line is trimmed, so from 1
        // on the key cannot be empty.
        if (equals <= 0)
            throw UsageError(where() + QStringLiteral("无法识别：“%1”；每行应为“键 = 值”、[组名] 或以 # 开头的注释").arg(line));
        const QString key = line.left(equals).trimmed();
        // The group is checked before the key, so a known key in the wrong place is reported with
        // its group, such as "client/port". Group and key names are compared with case.
        if (group != u"server")
            throw UsageError(prefix(path) + QStringLiteral("中的设置“%1”不在 [server] 组中")
                                 .arg(group.isEmpty() ? key : group + u'/' + key));
        if (!keys.contains(key))
            throw UsageError(prefix(path) + QStringLiteral("中有未知的设置 [server] %1（可用的设置：%2）")
                                 .arg(key, keys.join(QStringLiteral("、"))));
        if (lineOfKey.contains(key))
            throw UsageError(prefix(path) + QStringLiteral("中的 [server] %1 写了两次（第 %2 行和第 %3 行）")
                                 .arg(key)
                                 .arg(lineOfKey.value(key))
                                 .arg(lineNumber));
        lineOfKey.insert(key, lineNumber);
        const Value value = valueOf(line.mid(equals + 1));
        if (!value.error.isEmpty())
            throw UsageError(where() + QStringLiteral("的 [server] %1：%2").arg(key, value.error));
        entries.append({key, value.text});
    }
    return entries;
}
