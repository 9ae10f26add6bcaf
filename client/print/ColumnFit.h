#pragma once
// How wide each column of a printed table is, from what its texts need.
//
// When every column's natural width (its widest text, title included) fits, each
// gets it and the room left over is shared in proportion. When they do not fit, the
// narrow columns keep their natural width and the wide ones share the rest equally
// ("water filling"): a column is never given less than it needs while another holds
// room it does not use, and only the widest texts wrap. No column gets less than its
// minimum (the widest single character or word part it must show), unless even the
// minimums do not fit, when all are scaled down together.
#include <QList>

namespace ColumnFit {
QList<qreal> widths(const QList<qreal> &natural, const QList<qreal> &minimum, qreal available);
// Whether the natural widths fit side by side.
bool fits(const QList<qreal> &natural, qreal available);
}
