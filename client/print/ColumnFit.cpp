/*
 * Shares a table's available width among its columns. widths stretches the columns when their
 * natural widths fit; otherwise it serves them from narrowest to widest, splits what remains among
 * the wide ones, and finally scales everything if the total is still too large. Results come back
 * in the caller's column order.
 */
#include "ColumnFit.h"

#include <algorithm>
#include <numeric>

namespace ColumnFit {

bool fits(const QList<qreal> &natural, qreal available)
{
    return std::accumulate(natural.begin(), natural.end(), qreal(0)) <= available;
}

QList<qreal> widths(const QList<qreal> &natural, const QList<qreal> &minimum, qreal available)
{
    const qsizetype count = natural.size();
    QList<qreal> result(count, 0);
    if (count == 0)
        return result;
    const qreal needed = std::accumulate(natural.begin(), natural.end(), qreal(0));
    if (needed <= available) {
        const qreal spare = available - needed;
        // Naturals 100 and 300 in 500 leave 100 spare and become 125 and 375. When all naturals
        // are zero the room is split equally, which avoids dividing by zero.
        for (qsizetype i = 0; i < count; ++i)
            result[i] = natural[i] + (needed > 0 ? spare * natural[i] / needed : spare / count);
        return result;
    }
    // Water filling: the narrowest columns first take what they need, as long as that
    // is no more than an equal share of what is left.
    QList<qsizetype> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return natural[a] < natural[b]; });
    qreal left = available;
    qsizetype at = 0;
    for (; at < count; ++at) {
        // Naturals 50, 200 and 400 in 450: the share is 150, so 50 is granted; then 200 of the
        // remaining 400, so 200 is granted; the last column gets the remaining 200.
        const qreal share = left / qreal(count - at);
        const qsizetype column = order[at];
        if (natural[column] > share)
            break;
        result[column] = natural[column];
        left -= natural[column];
    }
    // The rest share equally, each at least its minimum.
    QList<qsizetype> wide(order.begin() + at, order.end());
    for (;;) {
        const qreal share = std::max(qreal(0), left) / qreal(std::max<qsizetype>(1, wide.size()));
        auto tooNarrow = std::find_if(wide.begin(), wide.end(),
                                      [&](qsizetype c) { return minimum.value(c, 0) > share; });
        // Fixing one column at its minimum shrinks the share of the others, so the search starts
        // over until no remaining column falls below its minimum.
        if (tooNarrow == wide.end()) {
            for (qsizetype c : wide)
                result[c] = share;
            break;
        }
        result[*tooNarrow] = minimum.value(*tooNarrow, 0);
        // May go below zero when the minimums exceed the room; the share is then clamped to zero
        // and the final scaling brings the total back to available.
        left -= result[*tooNarrow];
        wide.erase(tooNarrow);
        if (wide.isEmpty())
            break;
    }
    const qreal total = std::accumulate(result.begin(), result.end(), qreal(0));
    if (total > available && total > 0)
        for (qreal &w : result)
            w *= available / total;
    return result;
}

} // namespace ColumnFit
