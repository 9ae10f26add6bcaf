#pragma once
// The values through which the look-up dialogs hand their choice to their callers.
// Both live for the whole run and are used from the user-interface thread only.
#include <QList>
#include <QString>

// One goods entry chosen in the goods look-up. Name, specification and unit are cut
// to their widths in bytes of GB2312 text; the code is kept whole, because a cut
// code would name other goods (or none) on the invoice line.
struct TSelChItem {
    static constexpr int ChnameBytes = 40;
    static constexpr int GgxhBytes = 40;
    static constexpr int JldwBytes = 20;
    // The width the code is meant to fit; longer codes are carried whole.
    static constexpr int ChidBytes = 11;

    QString chid;
    QString chname;
    QString ggxh;
    QString jldw;

    static TSelChItem fromGoods(const QString &chid, const QString &chname, const QString &ggxh,
                                const QString &jldw);
    bool operator==(const TSelChItem &) const = default;
};

// The customer code of the last choice made in the customer look-up; empty at start.
extern QString selkhid;
// The goods chosen in the last goods look-up, in grid order; emptied when a goods
// look-up is created, filled by its OK.
extern QList<TSelChItem> selch;
