#pragma once
// The cell painting of the sales-order result grid: odd records (1-based) on
// RGB(251,251,227), even ones on RGB(226,228,191), and the selected cell drawn once
// more on red. Painting a cell allocates nothing: the brushes are made once.
#include <QBrush>

class DBGrid;
class QModelIndex;
class QPainter;
class QStyleOptionViewItem;

namespace RowShading {
inline constexpr QRgb kOddRow = 0xFFFBFBE3;  // RGB(251,251,227)
inline constexpr QRgb kEvenRow = 0xFFE2E4BF; // RGB(226,228,191)
inline constexpr QRgb kSelected = 0xFFFF0000;

// The brush a cell gets: its row's colour, or red for the selected cell.
const QBrush &brushFor(int recordNumber, bool selected);
// Installs the painting on the grid.
void install(DBGrid *grid);
// Paints one cell of `grid` as installed.
void paintCell(const DBGrid *grid, QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index);
} // namespace RowShading
