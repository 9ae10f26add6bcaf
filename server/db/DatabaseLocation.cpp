// What a database location names: the backend that opens it (a postgresql:// URL or a
// SQLite file), and the location as it may be shown. The one file above the backends
// that knows them both.
#include "Database.h"
#include "PgDatabase.h"
#include "SqliteDatabase.h"

#include <QUrl>
#include <QUrlQuery>

std::unique_ptr<Database> Database::open(const QString &location, const DatabaseLimits &limits)
{
    if (isPostgresLocation(location)) {
        std::unique_ptr<Database> db = limits.statementTimeoutMs < 0
                                           ? std::make_unique<PgDatabase>(location)
                                           : std::make_unique<PgDatabase>(location, limits.statementTimeoutMs);
        if (!limits.deleteAudited)
            db->setChangeRule(ChangeRule::DeleteAudited, false);
        return db;
    }
    if (location.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("未指定数据库文件"));
    return std::make_unique<SqliteDatabase>(location, limits);
}

QString displayLocation(const QString &location)
{
    if (!isPostgresLocation(location))
        return location;
    QUrl url(location);
    url.setPassword(QString());
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(query);
    return url.toString();
}

bool isLocalFile(const QString &location)
{
    return !isPostgresLocation(location);
}

bool locationCarriesPassword(const QString &location)
{
    if (!isPostgresLocation(location))
        return false;
    const QUrl url(location);
    return !url.password().isEmpty() || QUrlQuery(url).hasQueryItem(QStringLiteral("password"));
}
