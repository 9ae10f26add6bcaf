#include "Database.h"
#include "SqliteDatabase.h"

#include <QUrl>
#include <QUrlQuery>

namespace {
bool isServerLocation(const QString &location)
{
    return location.startsWith(u"postgresql://", Qt::CaseInsensitive)
           || location.startsWith(u"postgres://", Qt::CaseInsensitive);
}
} // namespace

std::unique_ptr<Database> Database::open(const QString &location)
{
    if (isServerLocation(location))
        throw DatabaseError(QStringLiteral("此版本尚不支持 PostgreSQL 数据库：%1").arg(displayLocation(location)));
    if (location.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("未指定数据库文件"));
    return std::make_unique<SqliteDatabase>(location);
}

QString SqlDialect::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QLatin1StringView("\"\""));
    return u'"' + quoted + u'"';
}

QString displayLocation(const QString &location)
{
    if (!isServerLocation(location))
        return location;
    QUrl url(location);
    url.setPassword(QString());
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString();
}
