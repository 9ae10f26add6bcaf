/*
 * Defines the shared look-up results and builds goods entries, cutting three texts to byte widths
 * but never the code.
 */
#include "LookupResults.h"

#include "GbText.h"

QString selkhid;
QList<TSelChItem> selch;

TSelChItem TSelChItem::fromGoods(const QString &chid, const QString &chname, const QString &ggxh,
                                 const QString &jldw)
{
    return TSelChItem{chid, GbText::cutToBytes(chname, ChnameBytes),
                      GbText::cutToBytes(ggxh, GgxhBytes), GbText::cutToBytes(jldw, JldwBytes)};
}
