#include "TFrmywy.h"

#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Tdm.h"
#include "WindowLook.h"

TFrmywy *Frmywy = nullptr;

TFrmywy::TFrmywy(QWidget *owner)
    : TRecordEditor(owner)
{
    setObjectName(QStringLiteral("Frmywy"));
    setWindowTitle(QStringLiteral("业务员档案"));
    resize(606, 356);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("业务员档案"));
    DBGrid1->setDataSource(dm->DataSourceywy);
    DBGrid1->setColumns({
        {QStringLiteral("ywyid"), QStringLiteral("业务员编号"), 150},
        {QStringLiteral("ywyname"), QStringLiteral("业务员名称"), 150},
        {QStringLiteral("tel"), QStringLiteral("电话"), 150},
        {QStringLiteral("address"), QStringLiteral("地址"), 150},
    });
    DBGrid1->setReadOnly(true);
    DBGrid1->setColor(WindowLook::infoBk());
    DBGrid1->setEnabled(false); // shows the salespersons and marks the current one, no more

    const struct {
        DBEdit *TFrmywy::*member;
        const char *name;
        const char *field;
        QString caption;
    } fields[] = {
        {&TFrmywy::DBEdit1, "DBEdit1", "ywyid", QStringLiteral("业务员编号：")},
        {&TFrmywy::DBEdit2, "DBEdit2", "ywyname", QStringLiteral("业务员名称：")},
        {&TFrmywy::DBEdit3, "DBEdit3", "tel", QStringLiteral("联系电话：")},
        {&TFrmywy::DBEdit4, "DBEdit4", "address", QStringLiteral("联系地址：")},
    };
    QList<DBEdit *> edits;
    QList<LabelledEdit> labelled;
    for (const auto &f : fields) {
        auto *edit = new DBEdit(this);
        edit->setObjectName(QString::fromLatin1(f.name));
        edit->setDataSource(dm->DataSourceywy);
        edit->setDataField(QString::fromLatin1(f.field));
        this->*f.member = edit;
        edits.append(edit);
        labelled.append({f.caption, edit});
    }
    layOutListAndEdits(DBGrid1, labelled, 140);

    setEditedDataSet(dm->ClientDataSetywy);
    setClosedDataSets({dm->ClientDataSetywy});
    setToggledEdits(edits);
    setEnterChain(edits); // code, name, telephone, address
    FormCreate();
}

void TFrmywy::FormCreate()
{
    dm->ClientDataSetywy->setActive(true);
}

QString TFrmywy::refusedSaveMessage(int refusedCount) const
{
    return tr("服务器拒绝保存这个业务员（%1条修改未保存，业务员编号可能重复）。请改正后再保存，或者点击“放弃”。")
        .arg(refusedCount);
}
