/*
 * Colours grid cells through a callback: install hands paintCell to the grid, which takes its
 * brush from brushFor and leaves the drawing to the grid's default.
 */
#include "RowShading.h"

#include "DBGrid.h"

#include <QStyle>

namespace RowShading {

const QBrush &brushFor(int recordNumber, bool selected)
{
    static const QBrush odd{QColor::fromRgb(kOddRow)};
    static const QBrush even{QColor::fromRgb(kEvenRow)};
    static const QBrush red{QColor::fromRgb(kSelected)};
    if (selected)
        return red;
    return recordNumber % 2 == 1 ? odd : even;
}

void paintCell(const DBGrid *grid, QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // The style's own selection colour would hide the brush: the brush is the state.
    QStyleOptionViewItem cell(option);
    cell.state &= ~QStyle::State_Selected;
    // Model rows count from 0 and records from 1, so row 0 is record 1 and odd.
    cell.backgroundBrush = brushFor(index.row() + 1, false);
    grid->defaultDrawColumnCell(painter, cell, index);
    // Tests the current cell, not the selection, so at most one cell turns red.
    if (index == grid->currentIndex()) {
        cell.backgroundBrush = brushFor(index.row() + 1, true);
        grid->defaultDrawColumnCell(painter, cell, index);
    }
}

void install(DBGrid *grid)
{
    grid->setDrawColumnCell([grid](QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                                   const QVariant &) { paintCell(grid, painter, option, index); });
}

} // namespace RowShading
