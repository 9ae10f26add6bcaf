/*
 * Runs the code look-up dialogs. LookupDialog creates the buttons, refills the list through
 * FormShow on each showing by the program, and closes with OK only when takeChoice agrees.
 * CodeListLookup supplies the list: search opens its own dataset for the typed text, listMore
 * appends further packets as the operator scrolls, and takeChoice hands the selected code to the
 * derived class through chosen.
 */
#include "LookupDialog.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "EditorLook.h"
#include "LookupItems.h"
#include "LookupSearch.h"
#include "Tdm.h"
#include "WindowLook.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QPushButton>
#include <QShowEvent>

LookupDialog::LookupDialog(const Look &look, QWidget *owner)
    : QDialog(owner, look.fixedFrame ? WindowLook::fixedFrameFlags(Qt::Dialog) : Qt::WindowFlags(Qt::Dialog))
    , m_look(look)
{
    // F1 help also finds the chapter by this name: "Frmkhquery" leads to "lookup" in
    // HelpChapters::ofWindow.
    setObjectName(QString::fromLatin1(look.objectName));
    setWindowTitle(look.title);
    setFont(EditorLook::windowFont());

    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    connectCommand(BitBtn1, &QPushButton::clicked, this, &LookupDialog::BitBtn1Click);
    connectCommand(BitBtn2, &QPushButton::clicked, this, &LookupDialog::BitBtn2Click);
}

void LookupDialog::placeOnScreen()
{
    if (m_look.fixedFrame) {
        WindowLook::fixAndCentre(this, m_look.clientSize);
    } else {
        resize(m_look.clientSize);
        WindowLook::centre(this, size(), QGuiApplication::primaryScreen());
    }
}

void LookupDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; refilling then would throw away the operator's filter and selection.
    if (!event->spontaneous())
        runCommand(this, [this] { FormShow(); });
}

void LookupDialog::BitBtn1Click()
{
    if (takeChoice())
        accept();
}

void LookupDialog::BitBtn2Click()
{
    reject();
}

CodeListLookup::CodeListLookup(const Look &look, const Source &source, QWidget *owner)
    : LookupDialog(look, owner)
    , m_source(source)
{
    m_rows = new ClientDataSet(this);
    m_rows->setObjectName(QStringLiteral("LookupRows"));
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setAccessibleName(source.listName);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    connectCommand(ListBox1, &QListWidget::itemDoubleClicked, this, &CodeListLookup::ListBox1DblClick);
    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setAccessibleName(QStringLiteral("查找"));
    Filter->setPlaceholderText(QStringLiteral("输入编号或名称的开头即可查找"));
    connectCommand(Filter, &QLineEdit::textEdited, this, &CodeListLookup::search);
    // The end of the list brings the next packet.
    connectCommand(ListBox1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Appending rows raises the maximum, so the operator has to scroll to the new end before
        // another packet is asked for.
        if (value == ListBox1->verticalScrollBar()->maximum())
            listMore();
    });
}

void CodeListLookup::FormShow()
{
    // clear() does not emit textEdited, which reports only the user's edits, so the unfiltered
    // search is started explicitly.
    Filter->clear();
    search(QString());
}

void CodeListLookup::search(const QString &typed)
{
    ListBox1->clear();
    // The member pointer picks the shared dataset out of dm; only its server connection is used
    // here, so its rows and cursor stay untouched.
    const ClientDataSet *shared = dm->*m_source.dataSet;
    // Closes the previous result before the dataset is given its server and opened for the new
    // text.
    m_rows->setActive(false);
    m_rows->setRemoteServer(shared->remoteServer());
    LookupSearch::open(*m_rows, {m_source.table, m_source.codeField, m_source.nameField}, typed);
    ListBox1->addItems(LookupItems::itemsOf(*m_rows, m_source.codeField, m_source.nameField));
}

void CodeListLookup::listMore()
{
    if (!m_rows->active() || m_rows->allFetched())
        return;
    // Taken before the fetch, this is the position of the first new row: with 50 rows held, items
    // are added from index 50 on and those already listed are not repeated.
    const int held = m_rows->recordCount();
    if (m_rows->fetchMore() == 0)
        return;
    ListBox1->addItems(LookupItems::itemsOf(*m_rows, m_source.codeField, m_source.nameField, held));
}

QString CodeListLookup::selectedCode() const
{
    const QList<QListWidgetItem *> selected = ListBox1->selectedItems();
    return selected.isEmpty() ? QString() : LookupItems::codeOfItem(selected.first()->text());
}

bool CodeListLookup::takeChoice()
{
    if (ListBox1->selectedItems().isEmpty())
        return false; // nothing chosen in this showing: no OK
    // chosen runs before the dialog closes, so the derived class has its code by the time accept()
    // ends the dialog.
    chosen(selectedCode());
    return true;
}

void CodeListLookup::ListBox1DblClick()
{
    // A double click does the same as OK.
    if (takeChoice())
        accept();
}
