/*
 * Turns short column descriptions into read-only grid columns; a width of 0 or less keeps the
 * default that DBGridColumn starts with, as for {"sl", "数量"}.
 */
#include "SummaryColumns.h"

namespace SummaryColumns {

QList<DBGridColumn> of(std::initializer_list<Column> columns)
{
    QList<DBGridColumn> list;
    for (const Column &c : columns) {
        DBGridColumn column;
        column.fieldName = QString::fromLatin1(c.field);
        column.title = QString::fromUtf8(c.title);
        if (c.width > 0)
            column.width = c.width;
        column.readOnly = true;
        list.append(column);
    }
    return list;
}

} // namespace SummaryColumns
