/*
 * Edits salesperson records by description alone: the constructor hands TRecordEditor the dataset,
 * columns and fields, and the base class builds the widgets, opens the set and runs the commands.
 * The one behaviour replaced here is the text for a refused save.
 */
#include "TFrmywy.h"

#include "Tdm.h"

TFrmywy *Frmywy = nullptr;

TFrmywy::TFrmywy(QWidget *owner)
    : TRecordEditor(owner)
{
    // ywyid must stay first in the edits, because describe() takes the first edit's field as the
    // key of the record.
    describe({
        .objectName = "Frmywy",
        .title = QStringLiteral("业务员档案"),
        .size = QSize(606, 356),
        .source = &Tdm::DataSourceywy,
        .dataSet = &Tdm::ClientDataSetywy,
        .columns = {{QStringLiteral("ywyid"), QStringLiteral("业务员编号"), 150},
                    {QStringLiteral("ywyname"), QStringLiteral("业务员名称"), 150},
                    {QStringLiteral("tel"), QStringLiteral("电话"), 150},
                    {QStringLiteral("address"), QStringLiteral("地址"), 150}},
        // Code, name, telephone, address: also the Enter chain.
        .edits = {{"DBEdit1", "ywyid", QStringLiteral("业务员编号：")},
                  {"DBEdit2", "ywyname", QStringLiteral("业务员名称：")},
                  {"DBEdit3", "tel", QStringLiteral("联系电话：")},
                  {"DBEdit4", "address", QStringLiteral("联系地址：")}},
        .panelHeight = 140,
        // Opened with the command text the salespersons already have.
        .commandText = {},
        .recordNoun = QStringLiteral("业务员"),
        .table = QStringLiteral("ywy"),
    });
    // Must follow describe(), which creates the grid and the four edits these members point to.
    bindMembers(DBGrid1, {&DBEdit1, &DBEdit2, &DBEdit3, &DBEdit4});
}

QString TFrmywy::refusedSaveMessage(int refusedCount) const
{
    return tr("服务器拒绝保存这个业务员（%1条修改未保存，业务员编号可能重复）。请改正后再保存，或者点击“放弃”。")
        .arg(refusedCount);
}
