/*
 * Reads a named SQL script from the Qt resources linked into the program.
 */
#include "PgSchema.h"
#include "PgConnection.h"

#include <QFile>
#include <mutex>

static void registerPgSchemaResource()
{
    // Needed when the resource sits in a static library, where the linker may drop its
    // initializer.
    Q_INIT_RESOURCE(schema);
}

QByteArray pgSchemaScript(const QString &name)
{
    static std::once_flag registered;
    std::call_once(registered, registerPgSchemaResource);
    QFile file(QStringLiteral(":/schema/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("程序中缺少数据库结构脚本 %1").arg(name));
    return file.readAll();
}
