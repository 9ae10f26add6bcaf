#include "TFrmkh.h"

#include "Dialogs.h"
#include "Error.h"
#include "Tdm.h"

TFrmkh *Frmkh = nullptr;

namespace {
const QString DuplicateCodeQuestion = QStringLiteral("客户编号有无重复？");
}

TFrmkh::TFrmkh(QWidget *owner)
    : TRecordEditor(owner)
{
    describe({
        .objectName = "Frmkh",
        .title = QStringLiteral("客户档案"),
        .size = QSize(588, 348),
        .source = &Tdm::DataSourcekh,
        .dataSet = &Tdm::ClientDataSetkh,
        .columns = {{QStringLiteral("khid"), QStringLiteral("客户编号"), 150},
                    {QStringLiteral("khname"), QStringLiteral("客户名称"), 150},
                    {QStringLiteral("tel"), QStringLiteral("联系电话"), 150},
                    {QStringLiteral("address"), QStringLiteral("联系地址"), 150},
                    {QStringLiteral("accountid"), QStringLiteral("帐号"), 150},
                    {QStringLiteral("tax"), QStringLiteral("税号"), 150}},
        // Code, name, telephone, address, account, tax: also the Enter chain.
        .edits = {{"DBEdit1", "khid", QStringLiteral("客户编号：")},
                  {"DBEdit2", "khname", QStringLiteral("客户名称：")},
                  {"DBEdit3", "tel", QStringLiteral("联系电话：")},
                  {"DBEdit4", "address", QStringLiteral("联系地址：")},
                  {"DBEdit5", "accountid", QStringLiteral("帐号：")},
                  {"DBEdit6", "tax", QStringLiteral("税号：")}},
        .panelHeight = 140,
        // Re-opened with the full list, whatever another window left there.
        .commandText = QStringLiteral("select * from kh"),
        .recordNoun = QStringLiteral("客户"),
        .table = QStringLiteral("kh"),
    });
    bindMembers(DBGrid1, {&DBEdit1, &DBEdit2, &DBEdit3, &DBEdit4, &DBEdit5, &DBEdit6});
}

void TFrmkh::n_saveClick()
{
    try {
        if (postAndApply(0) > 0) {
            // Someone else changed or deleted the customer meanwhile: said as such.
            if (resolveSaveConflict())
                return;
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
