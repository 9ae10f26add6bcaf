/*
 * Looks up the operator's word for a column name in a fixed table.
 */
#include "FieldCaptions.h"

#include <QHash>

namespace FieldCaptions {

QString of(const QString &fieldName)
{
    // Built once, on the first call, and shared by later ones. Keys must be lower case, because
    // the lookup lowers the name before it searches. Captions are not unique: quantity1 and sl
    // share one, as do money1 and je, so a caption cannot be turned back into a column name.
    static const QHash<QString, QString> captions = {
        {QStringLiteral("xsdid"), QStringLiteral("销售发票号")},
        {QStringLiteral("rq"), QStringLiteral("开票日期")},
        {QStringLiteral("khid"), QStringLiteral("客户编号")},
        {QStringLiteral("khname"), QStringLiteral("客户名称")},
        {QStringLiteral("ywyid"), QStringLiteral("业务员编号")},
        {QStringLiteral("ywyname"), QStringLiteral("业务员名称")},
        {QStringLiteral("username"), QStringLiteral("制单人")},
        {QStringLiteral("shrname"), QStringLiteral("审核人")},
        {QStringLiteral("ischeck"), QStringLiteral("审核标志")},
        {QStringLiteral("chid"), QStringLiteral("存货编号")},
        {QStringLiteral("chname"), QStringLiteral("存货名称")},
        {QStringLiteral("ggxh"), QStringLiteral("规格型号")},
        {QStringLiteral("jldw"), QStringLiteral("计量单位")},
        {QStringLiteral("chflid"), QStringLiteral("存货分类编号")},
        {QStringLiteral("chflname"), QStringLiteral("存货分类名称")},
        {QStringLiteral("quantity1"), QStringLiteral("数量")},
        {QStringLiteral("price1"), QStringLiteral("单价")},
        {QStringLiteral("money1"), QStringLiteral("金额")},
        {QStringLiteral("tel"), QStringLiteral("联系电话")},
        {QStringLiteral("address"), QStringLiteral("联系地址")},
        {QStringLiteral("accountid"), QStringLiteral("帐号")},
        {QStringLiteral("tax"), QStringLiteral("税号")},
        {QStringLiteral("sl"), QStringLiteral("数量")},
        {QStringLiteral("je"), QStringLiteral("金额")},
    };
    // "KHID" is searched as "khid" and finds 客户编号. A name without an entry comes back as it was
    // passed, with its own case kept.
    return captions.value(fieldName.toLower(), fieldName);
}

} // namespace FieldCaptions
