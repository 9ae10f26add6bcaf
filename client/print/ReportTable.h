#pragma once
// The rows of a printed table, read cell by cell where they lie (a grid's model, an
// invoice's lines), so that nothing is copied for printing.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct ReportTable {
    QStringList titles;
    QList<Qt::Alignment> alignments; // per column; missing: left
    int rowCount = 0;
    std::function<QString(int row, int column)> cell;

    int columnCount() const { return int(titles.size()); }
    Qt::Alignment alignment(int column) const { return alignments.value(column, Qt::AlignLeft); }
};
