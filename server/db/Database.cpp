/*
 * Quotes a name as an SQL identifier: a"b becomes "a""b".
 */
#include "Database.h"

QString SqlDialect::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(u'"', QLatin1StringView("\"\""));
    return u'"' + quoted + u'"';
}
