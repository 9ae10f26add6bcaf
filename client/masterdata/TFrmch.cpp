#include "TFrmch.h"
#include "SharedTexts.h"

#include "ChflCode.h"
#include "ChflTree.h"
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "Error.h"
#include "ProviderRowCount.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QTreeWidget>

TFrmch *Frmch = nullptr;

TFrmch::TFrmch(QWidget *owner)
    : TChflTreeEditor(owner)
{
    setObjectName(QStringLiteral("Frmch"));
    setWindowTitle(QStringLiteral("存货档案设置"));
    resize(622, 357);

    const struct {
        DBEdit *TFrmch::*member;
        const char *name;
        const char *field;
        QString caption;
        QString title;
    } fields[] = {
        {&TFrmch::DBEdit1, "DBEdit1", "chid", QStringLiteral("存货编号："), QStringLiteral("存货编号")},
        {&TFrmch::DBEdit2, "DBEdit2", "chname", QStringLiteral("存货名称："), QStringLiteral("存货名称")},
        {&TFrmch::DBEdit3, "DBEdit3", "ggxh", QStringLiteral("规格型号："), QStringLiteral("规格型号")},
        {&TFrmch::DBEdit4, "DBEdit4", "jldw", QStringLiteral("计量单位："), QStringLiteral("计量单位")},
        {&TFrmch::DBEdit5, "DBEdit5", "chflid", QStringLiteral("存货分类编号："), QStringLiteral("存货分类编号")},
    };
    QList<DBEdit *> edits;
    QList<LabelledEdit> labelled;
    QList<DBGridColumn> columns;
    RecordIdentity identity{QStringLiteral("存货"), QStringLiteral("ch"), QStringLiteral("chid"), {}};
    for (const auto &f : fields) {
        identity.captions.append({QString::fromLatin1(f.field), f.title});
        auto *edit = new DBEdit(this);
        edit->setObjectName(QString::fromLatin1(f.name));
        edit->setDataSource(dm->DataSourcech);
        edit->setDataField(QString::fromLatin1(f.field));
        this->*f.member = edit;
        edits.append(edit);
        labelled.append({f.caption, edit});
        columns.append({QString::fromLatin1(f.field), f.title, 150});
    }
    columns.move(4, 0); // the classification code comes first in the list

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("存货档案"));
    DBGrid1->setDataSource(dm->DataSourcech);
    DBGrid1->setColumns(columns);
    DBGrid1->setReadOnly(true); // enabled: a click picks the current goods row

    layOutTreeAndPages(QString(), labelled, DBGrid1);

    // The classification code is filled in by Insert and never typed.
    DBEdit5->setEnabled(false);
    DBEdit5->setColor(WindowLook::infoBk());
    edits.removeLast();

    setEditedDataSet(dm->ClientDataSetch);
    setRecordIdentity(identity);
    setClosedDataSets({dm->ClientDataSetchfl, dm->ClientDataSetch, dm->ClientDataSetxsdzb});
    setToggledEdits(edits);
    setEnterChain(edits);
    FormCreate();
}

namespace {
// No classification has this code: the goods of no node above the lowest level.
const QString NoClass = QStringLiteral("T");
} // namespace

void TFrmch::FormCreate()
{
    // Each with the command text it holds now.
    dm->ClientDataSetchfl->setActive(true);
    dm->ClientDataSetxsdzb->setActive(true);
    // The goods of one classification at a time: no node is selected yet, so none.
    ClientDataSet *goods = dm->ClientDataSetch;
    // Without a value (a later open with an empty text reruns it) it lists every goods row.
    goods->setCommandText(QStringLiteral("select * from ch where chflid = :chflid or :chflid is null"));
    if (goods->active())
        return; // another window's rows, until a node is picked
    goods->setParam(QStringLiteral("chflid"), NoClass);
    goods->setActive(true);
    m_fetchedClass = NoClass;
}

QString TFrmch::classOf(int nodeLevel, const QString &nodeText)
{
    return nodeLevel == 2 ? ChflCode::codeOfNodeText(nodeText) : NoClass;
}

QString TFrmch::filterFor(int nodeLevel, const QString &nodeText)
{
    QString code = classOf(nodeLevel, nodeText);
    code.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("chflid='%1'").arg(code);
}

void TFrmch::fetchGoodsOf(const QString &chflid)
{
    ClientDataSet *goods = dm->ClientDataSetch;
    // Pending changes are never dropped here (the tree is disabled while editing).
    if (chflid == m_fetchedClass || goods->state() != DataSetState::Browse || goods->changeCount() > 0)
        return;
    goods->setParam(QStringLiteral("chflid"), chflid);
    if (goods->active())
        goods->refresh();
    else
        goods->setActive(true);
    m_fetchedClass = chflid;
}

void TFrmch::TreeView1Click()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node)
        return;
    ClientDataSet *goods = dm->ClientDataSetch;
    fetchGoodsOf(classOf(ChflTree::levelOf(node), node->text(0)));
    // The filter stays: rows another window fetched or added show only under their node.
    goods->setFilter(filterFor(ChflTree::levelOf(node), node->text(0)));
    goods->setFiltered(true);
    showPage(1);
}

void TFrmch::n_insertClick()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node || ChflTree::levelOf(node) != 2) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("非末级不能添加."), this);
        return;
    }
    ClientDataSet *goods = dm->ClientDataSetch;
    goods->insert();
    goods->fieldByName(QStringLiteral("chflid"))->setAsString(ChflCode::codeOfNodeText(node->text(0)));
    ToggleEditing();
    showPage(0);
    focusFirstEdit();
}

void TFrmch::n_editClick()
{
    ClientDataSet *goods = dm->ClientDataSetch;
    if (!goods->active() || goods->recordCount() == 0) {
        Dialogs::showMessage(QStringLiteral("请先正确地选择到存货的分类或者当前分类下无存货"), this);
        return;
    }
    goods->edit();
    ToggleEditing();
    showPage(0);
    focusFirstEdit();
}

void TFrmch::n_saveClick()
{
    // Every change is tried; one the server refuses is reported and stays pending.
    const int refused = postAndApply(-1);
    if (refused > 0 && resolveSaveConflict())
        return;
    if (refused > 0) {
        // The server's own rule (a classification gone or not the lowest level) names
        // the cause; the tree then shows the classifications as stored now.
        const QString reason = StoredVersion::firstRefusal(*dm->ClientDataSetch);
        rereadTree();
        throw AppError(reason.isEmpty() ? refusedSaveMessage(refused)
                                        : tr("服务器没有保存这个存货：%1。请改正后再保存，或者点击“放弃”。").arg(reason));
    }
    ToggleEditing();
}

QString TFrmch::refusedSaveMessage(int) const
{
    return tr("服务器没有保存这个存货（存货编号可能已被使用）。请改正后再保存，或者点击“放弃”。");
}

int TFrmch::salesLineCount(const QString &chid) const
{
    return ProviderRowCount::count(dm->SocketConnection1, QStringLiteral("DataSetProviderxsdzb2"),
                                   QStringLiteral("xsdzb"), QStringLiteral("chid"), chid);
}

void TFrmch::n_deleteClick()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node || ChflTree::levelOf(node) != 2)
        return;
    ClientDataSet *goods = dm->ClientDataSetch;
    const bool hasRows = goods->active() && goods->recordCount() > 0;
    const QString chid = hasRows ? goods->fieldByName(QStringLiteral("chid"))->asString() : QString();
    if (salesLineCount(chid) != 0) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("该存货已使用，不可删除"), this);
        return;
    }
    if (!Dialogs::confirm(texts::goodsConfirmCaption(), texts::confirmDelete(), this))
        return;
    if (!hasRows) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("无记录可删除"), this);
        return;
    }
    const QVariant key = currentKey();
    goods->deleteRecord();
    if (goods->applyUpdates(0) > 0)
        reportRefusedDelete(key);
}
