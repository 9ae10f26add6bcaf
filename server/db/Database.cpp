#include "Database.h"
#include "SqliteDatabase.h"

std::unique_ptr<Database> Database::open(const QString &location)
{
    if (location.startsWith(u"postgresql://", Qt::CaseInsensitive)
        || location.startsWith(u"postgres://", Qt::CaseInsensitive))
        throw DatabaseError(QStringLiteral("此版本尚不支持 PostgreSQL 数据库：%1").arg(location.section(u'@', -1)));
    if (location.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("未指定数据库文件"));
    return std::make_unique<SqliteDatabase>(location);
}
