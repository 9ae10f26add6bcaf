#include "TFrmkh.h"

#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "Error.h"
#include "Tdm.h"
#include "WindowLook.h"

TFrmkh *Frmkh = nullptr;

namespace {
const QString DuplicateCodeQuestion = QStringLiteral("客户编号有无重复？");
}

TFrmkh::TFrmkh(QWidget *owner)
    : TRecordEditor(owner)
{
    setObjectName(QStringLiteral("Frmkh"));
    setWindowTitle(QStringLiteral("客户档案"));
    resize(588, 348);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("客户档案"));
    DBGrid1->setDataSource(dm->DataSourcekh);
    DBGrid1->setColumns({
        {QStringLiteral("khid"), QStringLiteral("客户编号"), 150},
        {QStringLiteral("khname"), QStringLiteral("客户名称"), 150},
        {QStringLiteral("tel"), QStringLiteral("联系电话"), 150},
        {QStringLiteral("address"), QStringLiteral("联系地址"), 150},
        {QStringLiteral("accountid"), QStringLiteral("帐号"), 150},
        {QStringLiteral("tax"), QStringLiteral("税号"), 150},
    });
    DBGrid1->setReadOnly(true);
    DBGrid1->setColor(WindowLook::infoBk());
    DBGrid1->setEnabled(false); // shows the customers and marks the current one, no more

    const struct {
        DBEdit *TFrmkh::*member;
        const char *name;
        const char *field;
        QString caption;
    } fields[] = {
        {&TFrmkh::DBEdit1, "DBEdit1", "khid", QStringLiteral("客户编号：")},
        {&TFrmkh::DBEdit2, "DBEdit2", "khname", QStringLiteral("客户名称：")},
        {&TFrmkh::DBEdit3, "DBEdit3", "tel", QStringLiteral("联系电话：")},
        {&TFrmkh::DBEdit4, "DBEdit4", "address", QStringLiteral("联系地址：")},
        {&TFrmkh::DBEdit5, "DBEdit5", "accountid", QStringLiteral("帐号：")},
        {&TFrmkh::DBEdit6, "DBEdit6", "tax", QStringLiteral("税号：")},
    };
    QList<DBEdit *> edits;
    QList<LabelledEdit> labelled;
    for (const auto &f : fields) {
        auto *edit = new DBEdit(this);
        edit->setObjectName(QString::fromLatin1(f.name));
        edit->setDataSource(dm->DataSourcekh);
        edit->setDataField(QString::fromLatin1(f.field));
        this->*f.member = edit;
        edits.append(edit);
        labelled.append({f.caption, edit});
    }
    layOutListAndEdits(DBGrid1, labelled, 140);

    setEditedDataSet(dm->ClientDataSetkh);
    setClosedDataSets({dm->ClientDataSetkh});
    setToggledEdits(edits);
    setEnterChain(edits); // code, name, telephone, address, account, tax
    FormCreate();
}

void TFrmkh::FormCreate()
{
    ClientDataSet *customers = dm->ClientDataSetkh;
    customers->setActive(false);
    customers->setCommandText(QStringLiteral("select * from kh"));
    customers->setActive(true);
}

void TFrmkh::n_saveClick()
{
    try {
        if (postAndApply(0) > 0) {
            // Refused by the server (the code is the key): the change stays pending and
            // the record open, so the operator can correct the code or cancel.
            Dialogs::showMessage(DuplicateCodeQuestion, this);
            return;
        }
    } catch (const AppError &) {
        Dialogs::showMessage(DuplicateCodeQuestion, this);
        return;
    }
    ToggleEditing();
}
