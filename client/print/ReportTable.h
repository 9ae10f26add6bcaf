#pragma once
// The rows of a printed table, read cell by cell where they lie (a grid's model, an
// invoice's lines), so that nothing is copied for printing. Rows are read in order,
// row after row, each row's cells together (a source read packet by packet needs it).
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct ReportTable {
    QStringList titles;
    QList<Qt::Alignment> alignments; // per column; missing: left
    int rowCount = 0;
    // When set, it says whether a row exists (asked in order) and rowCount is not used:
    // for sources that do not know their length beforehand.
    std::function<bool(int row)> rowExists;
    std::function<QString(int row, int column)> cell;

    bool hasRow(int row) const { return rowExists ? rowExists(row) : row < rowCount; }
    int columnCount() const { return int(titles.size()); }
    Qt::Alignment alignment(int column) const { return alignments.value(column, Qt::AlignLeft); }
};
