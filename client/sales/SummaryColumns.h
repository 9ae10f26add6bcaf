#pragma once
// The grid columns of a result window, described in one line each: field, title and
// width (0: the grid's default), every one read-only.
#include "DBGridColumn.h"

#include <QList>

namespace SummaryColumns {
struct Column {
    const char *field;
    const char *title; // UTF-8
    int width = 0;
};
QList<DBGridColumn> of(std::initializer_list<Column> columns);
} // namespace SummaryColumns
