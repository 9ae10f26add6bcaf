/*
 * Runs the browse and edit cycle of a record window over one client dataset. describe() builds the
 * grid and the edits and opens the set; Insert and Edit then change the dataset first and m_state
 * second, so the buttons and edits follow what the data allowed. Save goes through postAndApply,
 * which keeps a refused record open, and resolveSaveConflict, which lets the operator continue
 * from what is stored now. The datasets a window uses are claimed in dm and released when it
 * closes or is destroyed.
 */
#include "TRecordEditor.h"
#include "EditCommandBar.h"
#include "SharedTexts.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "DBEdit.h"
#include "DBGrid.h"
#include "Dialogs.h"
#include "EditorLook.h"
#include "EnterChain.h"
#include "Error.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QFrame>
#include <QGridLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QToolButton>

namespace {

const int BarHeight = 41;
const int ButtonWidth = 73;
const int ButtonHeight = 22;
// With a width of 73, a step of 80 from one left edge to the next leaves 7 between buttons.
const int ButtonStep = 80;
const int ButtonLeft = 8;
const int ButtonTop = 8;

} // namespace

TRecordEditor::TRecordEditor(QWidget *parent)
    : QWidget(parent)
{
    EditorLook::applyWindowLook(this);
    m_enterChain = new EnterChain(this);
    m_mdi = new MdiChild(this, [this] { FormActivate(); }, [this] { FormClose(); });

    m_buttonBar = new QFrame(this);
    m_buttonBar->setObjectName(QStringLiteral("ButtonBar"));
    m_buttonBar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_buttonBar->setFixedHeight(BarHeight);

    // Through the virtual slots, so a window's own form of each command runs, and
    // through the command guard, so a failure ends only the command.
    const EditCommandBar commands(m_buttonBar);
    commands.connectTo(this);
    n_insert = commands.insert;
    n_edit = commands.edit;
    n_delete = commands.remove;
    n_cancel = commands.cancel;
    n_save = commands.save;
    n_refresh = commands.refresh;
    n_exit = commands.exit;
    commands.place(ButtonLeft, ButtonTop, ButtonWidth, ButtonStep, ButtonHeight);
    commands.addTo(m_state);
}

TRecordEditor::~TRecordEditor()
{
    // Covers a window destroyed without FormClose having run; dm is tested because it may be null
    // by then.
    if (dm)
        dm->claims().release(this);
}

QToolButton *TRecordEditor::addBarButton(const QString &objectName, const QString &caption)
{
    return addCommandButton(m_buttonBar, objectName, caption);
}

void TRecordEditor::addToggledButton(QAbstractButton *button, bool enabledWhileBrowsing)
{
    m_state.addToggledButton(button, enabledWhileBrowsing);
}

void TRecordEditor::placeBarButtons(const QList<QToolButton *> &buttons, int width, const QList<int> &xs)
{
    // The shorter list sets the limit: buttons without a position, or positions without a button,
    // are ignored.
    for (qsizetype i = 0; i < buttons.size() && i < xs.size(); ++i)
        buttons.at(i)->setGeometry(xs.at(i), ButtonTop, width, ButtonHeight);
}

QLabel *TRecordEditor::labelFor(const QString &caption, QWidget *edit, QWidget *parent)
{
    auto *label = new QLabel(caption, parent);
    label->setBuddy(edit);
    edit->setAccessibleName(caption);
    return label;
}

void TRecordEditor::layOutListAndEdits(QWidget *list, const QList<LabelledEdit> &edits, int panelHeight)
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("EditPanel"));
    panel->setFixedHeight(panelHeight);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(16, 12, 16, 12);
    grid->setHorizontalSpacing(8);
    grid->setColumnMinimumWidth(2, 24); // gap between the two columns
    for (qsizetype i = 0; i < edits.size(); ++i) {
        // The edits fill two columns row by row: index 0 has its label in row 0, grid column 0,
        // index 1 in row 0, column 3, and index 5 in row 2, column 3. The edit itself sits one
        // column to the right of its label.
        const int row = int(i / 2);
        const int column = i % 2 == 0 ? 0 : 3;
        grid->addWidget(labelFor(edits.at(i).caption, edits.at(i).edit, panel), row, column,
                        Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(edits.at(i).edit, row, column + 1);
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_buttonBar);
    layout->addWidget(list, 1);
    layout->addWidget(panel);
}

void TRecordEditor::setClosedDataSets(const QList<ClientDataSet *> &dataSets)
{
    // Releasing first makes a later call replace the earlier claims instead of adding to them.
    dm->claims().release(this);
    dm->claims().claim(this, dataSets);
}

// The edits start disabled and in the colour of the read-only list, because the window opens
// browsing. m_state receives the same widgets to switch them later.
void TRecordEditor::setToggledEdits(const QList<DBEdit *> &edits)
{
    m_toggledEdits.clear();
    QList<QWidget *> widgets;
    for (DBEdit *edit : edits) {
        m_toggledEdits.append(edit);
        widgets.append(edit);
        edit->setEnabled(false);
        edit->setColor(WindowLook::infoBk());
    }
    m_state.setToggledEdits(widgets);
}

// Meant for a derived constructor, before bindMembers. The order inside matters: the edits must
// exist before they are laid out, and the edited dataset and the command text must be set before
// FormCreate opens the set.
void TRecordEditor::describe(const EditorDescription &description)
{
    setObjectName(QString::fromLatin1(description.objectName));
    setWindowTitle(description.title);
    resize(description.size);
    DataSource *source = dm->*description.source;
    ClientDataSet *dataSet = dm->*description.dataSet;

    m_list = new DBGrid(this);
    m_list->setObjectName(QStringLiteral("DBGrid1"));
    m_list->setAccessibleName(description.title);
    m_list->setDataSource(source);
    m_list->setColumns(description.columns);
    m_list->setReadOnly(true);
    m_list->setColor(WindowLook::infoBk());
    m_list->setEnabled(false); // shows the records and marks the current one, no more

    QList<LabelledEdit> labelled;
    m_describedEdits.clear();
    for (const EditorDescription::Edit &e : description.edits) {
        auto *edit = new DBEdit(this);
        edit->setObjectName(QString::fromLatin1(e.objectName));
        edit->setDataSource(source);
        edit->setDataField(QString::fromLatin1(e.field));
        m_describedEdits.append(edit);
        labelled.append({e.caption, edit});
    }
    layOutListAndEdits(m_list, labelled, description.panelHeight);

    setEditedDataSet(dataSet);
    setClosedDataSets({dataSet});
    setToggledEdits(m_describedEdits);
    setEnterChain(m_describedEdits);
    // An empty command text means that the set is opened with the text it already has.
    m_reopenWithCommandText = !description.commandText.isEmpty();
    m_openCommandText = description.commandText;
    RecordIdentity identity{description.recordNoun, description.table, {}, {}};
    for (const EditorDescription::Edit &e : description.edits) {
        // The first edit's field becomes the key, so a description must list the code field first.
        if (identity.keyField.isEmpty())
            identity.keyField = QString::fromLatin1(e.field);
        QString caption = e.caption;
        // Captions lose their trailing full-width colon for use in messages: 客户编号： becomes 客户编号.
        if (caption.endsWith(u'：'))
            caption.chop(1);
        identity.captions.append({QString::fromLatin1(e.field), caption});
    }
    setRecordIdentity(identity);
    FormCreate();
}

// Hands the created widgets to the derived class's own pointers by position. Pointers beyond the
// number of described edits are left as they were.
void TRecordEditor::bindMembers(DBGrid *&list, const QList<DBEdit **> &edits) const
{
    list = m_list;
    for (qsizetype i = 0; i < edits.size() && i < m_describedEdits.size(); ++i)
        *edits.at(i) = m_describedEdits.at(i);
}

void TRecordEditor::FormCreate()
{
    if (!m_dataSet)
        return;
    if (m_reopenWithCommandText) {
        // Whatever another window left in the shared dataset, this one shows its list.
        m_dataSet->setActive(false);
        // Set while the dataset is closed, so that the opening below reads with the new text.
        m_dataSet->setCommandText(m_openCommandText);
    }
    m_dataSet->setActive(true);
}

void TRecordEditor::setEnterChain(const QList<DBEdit *> &edits)
{
    m_enterChain->setEdits(edits);
}

// The edits are held as QPointers, so one destroyed in the meantime appears here as a null entry.
QList<DBEdit *> TRecordEditor::toggledEdits() const
{
    QList<DBEdit *> edits;
    for (const QPointer<DBEdit> &edit : m_toggledEdits)
        edits.append(edit.data());
    return edits;
}

QList<DBEdit *> TRecordEditor::enterChain() const
{
    return m_enterChain->edits();
}

// The dataset's state tells a new record from a changed one, so callers put the set into Insert or
// Edit before they call this.
void TRecordEditor::ToggleEditing()
{
    const bool inserting = m_dataSet && m_dataSet->state() == DataSetState::Insert;
    m_state.toggle(inserting ? EditorState::Mode::Insert : EditorState::Mode::Edit);
}

void TRecordEditor::FormShow()
{
    m_state.setMode(EditorState::Mode::Browse);
}

void TRecordEditor::FormActivate()
{
    if (QMdiSubWindow *frame = mdiFrame())
        frame->showMaximized();
}

void TRecordEditor::FormClose()
{
    dm->claims().release(this);
}

void TRecordEditor::openClaimedDataSets()
{
    for (ClientDataSet *dataSet : dm->claims().claimedBy(this))
        dataSet->setActive(true);
}

void TRecordEditor::focusFirstEdit()
{
    if (DBEdit *first = m_enterChain->first())
        first->setFocus(Qt::OtherFocusReason);
}

bool TRecordEditor::hasRecords() const
{
    return m_dataSet && m_dataSet->active() && !m_dataSet->isEmpty();
}

// Posts an open record, sends the pending changes and returns how many the server refused. After a
// refusal the posted record is opened again, and the window goes into Edit mode even if the record
// began as an insert, since its row is already in the set. An empty set has no record to reopen.
int TRecordEditor::postAndApply(int maxErrors)
{
    if (m_dataSet->state() == DataSetState::Edit || m_dataSet->state() == DataSetState::Insert)
        m_dataSet->post();
    const int refused = m_dataSet->applyUpdates(maxErrors);
    if (refused > 0 && m_dataSet->state() == DataSetState::Browse && !m_dataSet->isEmpty()) {
        m_dataSet->edit(); // the refused record, still current, open for correction
        m_state.setEditingMode(EditorState::Mode::Edit);
    }
    return refused;
}

QString TRecordEditor::refusedSaveMessage(int refusedCount) const
{
    return tr("服务器拒绝了%1条修改，记录没有保存（编号可能重复）。请改正后再保存，或者点击“放弃”。")
        .arg(refusedCount);
}

// True means that the operator has been asked, and the caller must neither report the refusal
// again nor end editing. False leaves the message to the caller, as when no key field is known. A
// changed row brings up to two questions, a deleted one a single question.
bool TRecordEditor::resolveSaveConflict()
{
    ClientDataSet &set = *m_dataSet;
    if (!StoredVersion::conflicted(set) || m_identity.keyField.isEmpty())
        return false;
    // The name, key and stored lines are gathered before rebase changes the set.
    const QString name = StoredVersion::nameOf(set, m_identity);
    const QVariant key = StoredVersion::fetchedKey(set, m_identity);
    const std::optional<QStringList> stored = StoredVersion::storedLines(set, m_identity, key);
    bool takeStored = false;
    if (stored) {
        if (!Dialogs::confirm(texts::noticeCaption(),
                              tr("%1已被其他用户修改，您的修改没有保存，输入的内容仍然保留。\n是否查看服务器上现在保存的内容？")
                                  .arg(name),
                              this))
            return true;
        takeStored = Dialogs::confirm(
            texts::noticeCaption(),
            tr("服务器上现在保存的%1：\n%2\n\n是否以它为准，再带上您的修改？选“是”，窗口显示服务器上的内容和您改过的项目，"
               "核对后再点“保存”；选“否”，窗口保持不变。")
                .arg(name, stored->join(u'\n')),
            this);
    } else {
        takeStored = Dialogs::confirm(
            texts::noticeCaption(),
            tr("%1已被其他用户删除，您的修改没有保存，输入的内容仍然保留。\n是否把您输入的内容作为新记录？选“是”，核对后再点“保存”；"
               "选“否”，窗口保持不变。")
                .arg(name),
            this);
    }
    // Declining keeps the pending change and the typed values as they are.
    if (!takeStored)
        return true;
    const bool found = StoredVersion::rebase(set, m_identity, key);
    // If the row is gone from the server, the typed values go on as a new record, so the mode
    // becomes Insert.
    m_state.setEditingMode(found ? EditorState::Mode::Edit : EditorState::Mode::Insert);
    return true;
}

// An invalid value stands for no key field or no record; reportRefusedDelete tests for it.
QVariant TRecordEditor::currentKey() const
{
    if (m_identity.keyField.isEmpty() || !hasRecords())
        return {};
    return StoredVersion::fetchedKey(*m_dataSet, m_identity);
}

// The message is chosen in order: a conflict with a known key, then the server's own reason, then
// a general text. It is settled before cancelUpdates and refresh do away with the refused change.
void TRecordEditor::reportRefusedDelete(const QVariant &key)
{
    ClientDataSet &set = *m_dataSet;
    QString message = StoredVersion::firstRefusal(set);
    if (StoredVersion::conflicted(set) && key.isValid())
        message = tr("%1“%2”已被其他用户修改或删除，没有删除。窗口已重新读取服务器上的记录。")
                      .arg(m_identity.noun, key.toString());
    else if (message.isEmpty())
        message = tr("服务器拒绝删除这条记录，记录已恢复。");
    if (set.changeCount() > 0)
        set.cancelUpdates();
    // What is stored now, for the operator to look at before trying again.
    set.refresh();
    // Rereading may leave another row current, so the refused one is looked up again by its key.
    if (key.isValid())
        set.locate(m_identity.keyField, key);
    Dialogs::information(texts::noticeCaption(), message, this);
}

void TRecordEditor::n_insertClick()
{
    // The dataset first: if it cannot take a record, the window stays browsing.
    m_dataSet->append();
    ToggleEditing();
    focusFirstEdit();
}

void TRecordEditor::n_editClick()
{
    if (!hasRecords()) {
        Dialogs::information(texts::noticeCaption(), texts::nothingToEdit(), this);
        return;
    }
    m_dataSet->edit();
    ToggleEditing();
    focusFirstEdit();
}

void TRecordEditor::n_deleteClick()
{
    if (!hasRecords()) {
        Dialogs::information(texts::noticeCaption(), texts::nothingToDelete(), this);
        return;
    }
    // Taken before the delete, while the record is still the current one.
    const QVariant key = currentKey();
    m_dataSet->deleteRecord();
    if (m_dataSet->applyUpdates(0) > 0)
        reportRefusedDelete(key); // the row is still on the server: shown again as stored now
}

void TRecordEditor::n_cancelClick()
{
    if (m_dataSet && m_dataSet->active()) {
        // cancel() drops the record being typed, cancelUpdates() the posted changes still pending.
        // After a refused save both can be needed, because postAndApply has opened the posted
        // record again.
        if (m_dataSet->state() == DataSetState::Edit || m_dataSet->state() == DataSetState::Insert)
            m_dataSet->cancel();
        // Changes a refused save left behind: the operator gives them up.
        if (m_dataSet->changeCount() > 0)
            m_dataSet->cancelUpdates();
    }
    ToggleEditing();
}

void TRecordEditor::n_saveClick()
{
    const int refused = postAndApply(0);
    // Neither refusal path reaches ToggleEditing, so the window stays in editing and the operator
    // can correct the record and save again.
    if (refused > 0 && resolveSaveConflict())
        return;
    if (refused > 0)
        throw AppError(refusedSaveMessage(refused));
    ToggleEditing();
}

void TRecordEditor::n_refreshClick()
{
    // A set that is not open is opened, which reads it as stored as a refresh does.
    const bool wasOpen = m_dataSet->active();
    // wasOpen is read before this call because the edited set may be among those opened here; a
    // set opened just now is not read a second time. Other claimed sets are opened if need be but
    // not refreshed.
    openClaimedDataSets();
    if (wasOpen)
        m_dataSet->refresh();
}

void TRecordEditor::n_exitClick()
{
    closeWindow();
}

QMdiSubWindow *TRecordEditor::mdiFrame() const
{
    return m_mdi->frame();
}

void TRecordEditor::closeWindow()
{
    m_mdi->close();
}

void TRecordEditor::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The browsing state is set when the window first appears; showing it again
    // (restored from minimised) must not disturb a record being edited.
    if (!m_shownOnce) {
        m_shownOnce = true;
        FormShow();
    }
}

