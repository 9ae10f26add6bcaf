/*
 * Edits goods classifications as a two-level tree kept in step with the rows of ClientDataSetchfl.
 * A click on a node moves the dataset to its row; Insert and Edit record ParentNode, EditNode and
 * InsertMode, open the row and switch the window to editing. Save reads those three back, so it
 * relies on Insert or Edit having run first. Both Save and Delete send the row to the server
 * before they touch the tree, so the tree never runs ahead of what is stored.
 */
#include "TFrmchfl.h"
#include "SharedTexts.h"
#include "StoredVersion.h"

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

#include <QLabel>
#include <QTreeWidget>

TFrmchfl *Frmchfl = nullptr;

namespace {
const QString CodeField = QStringLiteral("chflid");
} // namespace

TFrmchfl::TFrmchfl(QWidget *owner)
    : TChflTreeEditor(owner)
{
    setObjectName(QStringLiteral("Frmchfl"));
    setWindowTitle(QStringLiteral("存货分类设置"));
    resize(579, 348);

    DBEdit1 = new DBEdit(this);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->setDataSource(dm->DataSourcechfl);
    DBEdit1->setDataField(CodeField);
    DBEdit2 = new DBEdit(this);
    DBEdit2->setObjectName(QStringLiteral("DBEdit2"));
    DBEdit2->setDataSource(dm->DataSourcechfl);
    DBEdit2->setDataField(QStringLiteral("chflname"));

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("存货分类"));
    DBGrid1->setDataSource(dm->DataSourcechfl);
    DBGrid1->setColumns({
        {CodeField, QStringLiteral("存货分类编码"), 140},
        {QStringLiteral("chflname"), QStringLiteral("存货分类名称")},
    });
    DBGrid1->setReadOnly(true);
    DBGrid1->setColor(WindowLook::infoBk());
    DBGrid1->setEnabled(false);

    layOutTreeAndPages(QStringLiteral("本软件存货分类编码格式为：xx-xxx"),
                       {{QStringLiteral("存货分类编号："), DBEdit1}, {QStringLiteral("存货分类名称："), DBEdit2}},
                       DBGrid1);
    // The label is looked up by object name, so this must follow layOutTreeAndPages, which builds
    // the note.
    Label1 = findChild<QLabel *>(QStringLiteral("FormatNote"));

    setEditedDataSet(dm->ClientDataSetchfl);
    setRecordIdentity({QStringLiteral("存货分类"), QStringLiteral("chfl"), CodeField,
                       {{CodeField, QStringLiteral("存货分类编号")}, {QStringLiteral("chflname"), QStringLiteral("存货分类名称")}}});
    // The duplicate test's set stays open for the next window.
    setClosedDataSets({dm->ClientDataSetchfl, dm->ClientDataSetch});
    setToggledEdits({DBEdit1, DBEdit2});
    setEnterChain({DBEdit1, DBEdit2});
    FormCreate();
}

void TFrmchfl::FormCreate()
{
    dm->ClientDataSetchfl->setActive(true);
    dm->ClientDataSetchfl_index->setActive(true);
    dm->ClientDataSetch->setActive(true);
}

// Indexes the set by chflid first, because findKey searches the fields of the current index. The
// mask is set even when no row matches.
void TFrmchfl::makeRowCurrent(const QString &code, const QString &mask)
{
    ClientDataSet *classifications = dm->ClientDataSetchfl;
    classifications->setIndexFieldNames(CodeField);
    classifications->findKey({code}); // no match: the current row stays
    DBEdit1->setEditMask(mask);
}

// A click on the root, level 0, reaches the default branch and leaves both the current row and the
// mask alone. A level 1 node such as 01 gets the mask for top codes, a level 2 node such as 01-002
// the one for lowest codes.
void TFrmchfl::TreeView1Click()
{
    if (TreeView1->topLevelItemCount() == 0)
        return;
    QTreeWidgetItem *node = selectedNode();
    if (!node)
        return;
    switch (ChflTree::levelOf(node)) {
    case 1:
        makeRowCurrent(ChflCode::topCodeOfNodeText(node->text(0)), ChflCode::TopMask);
        break;
    case 2:
        makeRowCurrent(ChflCode::lowestCodeOfNodeText(node->text(0)), ChflCode::LowestMask);
        break;
    default:
        break;
    }
}

void TFrmchfl::n_insertClick()
{
    InsertMode = true;
    ParentNode = selectedNode();
    if (!ParentNode) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("请先在左边选择要在其下添加的存货分类"), this);
        return;
    }
    // The parent's level decides the form of the new code: under the root (0) a top code such as
    // 01, under a top node (1) a lowest code such as 01-002. A level 2 node can take no children.
    const int level = ChflTree::levelOf(ParentNode);
    if (level == 2) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("最底层不能添加，请在上层添加"), this);
        return;
    }
    // The dataset first: if it cannot take a record, the window stays browsing.
    dm->ClientDataSetchfl->insert();
    ToggleEditing();
    DBEdit1->setEditMask(level == 0 ? ChflCode::TopMask : ChflCode::LowestMask);
    showPage(0);
    focusFirstEdit();
    if (level == 1) // the operator sees the two digits and the hyphen, and types the rest
        DBEdit1->setText(ChflCode::topCodeOfNodeText(ParentNode->text(0)));
}

void TFrmchfl::n_editClick()
{
    InsertMode = false;
    EditNode = selectedNode();
    if (!EditNode) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("请先在左边选择要修改的存货分类"), this);
        return;
    }
    if (ChflTree::levelOf(EditNode) == 0) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("最顶层不能修改"), this);
        return;
    }
    // Save judges the code by its parent in both modes, so Edit derives the parent from the node.
    // The root was turned away above, so a parent exists here.
    ParentNode = EditNode->parent();
    // This opens the dataset's current row, which TreeView1Click moved to the clicked node's code.
    dm->ClientDataSetchfl->edit();
    ToggleEditing();
    DBEdit1->setEditMask(ChflTree::levelOf(ParentNode) == 0 ? ChflCode::TopMask : ChflCode::LowestMask);
    showPage(0);
    focusFirstEdit();
}

void TFrmchfl::n_saveClick()
{
    const int parentLevel = ChflTree::levelOf(ParentNode);
    // Trimming makes a half-filled code count as short: a 0 followed by a blank has size 1 and is
    // refused, while 01 passes.
    if (parentLevel == 0 && DBEdit1->value().trimmed().size() != 2) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("编码应为两位"), this);
        return;
    }
    const QString prefix = ChflCode::topCodeOfNodeText(ParentNode->text(0));
    // Under node 01 the code 02-005 yields 02 as its first two characters, so it is refused and
    // the edit goes back to 01. This keeps a row from moving to another top classification.
    if (parentLevel == 1 && DBEdit1->value().left(2) != prefix) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("前面两位不能变，请确认!"), this);
        DBEdit1->setText(prefix);
        return;
    }
    // Both values are copied before the row is posted; the new tree node is built from them
    // afterwards.
    const QString code = DBEdit1->value();
    const QString name = DBEdit2->value();

    // Fetched again now, so that codes other clients stored since count too.
    ClientDataSet *stored = dm->ClientDataSetchfl_index;
    stored->setIndexFieldNames(CodeField);
    if (stored->active())
        stored->refresh();
    else
        stored->open();
    // An edited row is left out of this test, because its own unchanged code would be found as a
    // duplicate.
    if (dm->ClientDataSetchfl->state() == DataSetState::Insert && stored->findKey({code})) {
        Dialogs::information(texts::noticeCaption(), QStringLiteral("类别编码已重复"), this);
        showPage(0);
        DBEdit1->setFocus(Qt::OtherFocusReason);
        return;
    }

    // Stored first: the tree shows only what the server took.
    const int refused = postAndApply(0);
    // Both kinds of refusal end in a throw, so the tree is changed and editing ends only when the
    // server took the row.
    if (refused > 0) {
        ClientDataSet &classifications = *dm->ClientDataSetchfl;
        if (StoredVersion::conflicted(classifications))
            throw AppError(tr("存货分类“%1”已被其他用户修改或删除，您的修改没有保存。请点击“放弃”，刷新后再修改。")
                               .arg(StoredVersion::fetchedKey(classifications, recordIdentity()).toString()));
        // A rule of the server's (a code that goods or lower classifications carry).
        const QString reason = StoredVersion::firstRefusal(classifications);
        throw AppError(reason.isEmpty() ? refusedSaveMessage(refused) : reason);
    }

    // InsertMode is asked here, not the dataset's state, since posting has already ended the
    // Insert state.
    if (!InsertMode)
        delete EditNode; // with any nodes under it
    // Cleared so that no pointer to the deleted node remains.
    EditNode = nullptr;
    // Last under its parent; Refresh places it by code. A code of another length is
    // stored but has no place in the tree.
    if (ChflCode::levelOf(code) != ChflCode::Level::None)
        ParentNode->addChild(ChflTree::makeNode(ChflCode::nodeText(code, name)));
    ToggleEditing();
}

QString TFrmchfl::refusedSaveMessage(int) const
{
    return tr("服务器没有保存这个存货分类（编码可能已被使用）。请改正后再保存，或者点击“放弃”。");
}

int TFrmchfl::goodsCount(const QString &chflid) const
{
    return ProviderRowCount::count(dm->SocketConnection1, QStringLiteral("DataSetProviderch"), QStringLiteral("ch"),
                                   CodeField, chflid);
}

void TFrmchfl::n_deleteClick()
{
    QTreeWidgetItem *node = selectedNode();
    if (!node)
        return;
    // Each level has its own obstacle. Goods carry a lowest code, so level 2 asks the server for a
    // count and refuses on any nonzero result; level 1 looks for child nodes in the tree; the root
    // is ignored without a message.
    switch (ChflTree::levelOf(node)) {
    case 2:
        if (goodsCount(ChflCode::codeOfNodeText(node->text(0))) != 0) {
            Dialogs::information(texts::noticeCaption(), QStringLiteral("相应的存货档案不为空，不可删除"), this);
            return;
        }
        break;
    case 1:
        if (node->childCount() > 0) {
            Dialogs::information(texts::noticeCaption(), QStringLiteral("该分类之下仍有子分类，不可删除"), this);
            return;
        }
        break;
    default:
        return;
    }
    if (!Dialogs::confirm(texts::goodsConfirmCaption(), texts::confirmDelete(), this))
        return;
    deleteRowOf(node);
}

void TFrmchfl::deleteRowOf(QTreeWidgetItem *node)
{
    ClientDataSet *classifications = dm->ClientDataSetchfl;
    // The row of exactly the node that was checked and confirmed.
    if (!classifications->locate(CodeField, ChflCode::codeOfNodeText(node->text(0))))
        throw AppError(tr("找不到这个存货分类的记录，请点击“刷新”后再试。"));
    // Copied before rereadTree, after which the node may no longer exist; the refusal branch
    // therefore returns without using the node again.
    const QString code = ChflCode::codeOfNodeText(node->text(0));
    classifications->deleteRecord();
    if (classifications->applyUpdates(0) > 0) {
        // Still on the server: say why (goods or lower classifications that another
        // client added, as the server found them), and show the tree as stored now.
        QString reason = StoredVersion::firstRefusal(*classifications);
        if (StoredVersion::conflicted(*classifications) || reason.isEmpty())
            reason = tr("存货分类“%1”已被其他用户修改或删除，没有删除。").arg(code);
        // The refusal is read out above, before this call gives up the pending delete.
        classifications->cancelUpdates();
        rereadTree();
        Dialogs::information(texts::noticeCaption(), reason, this);
        return;
    }
    delete node;
}
