// Window commands that fail: what the window reports and what it keeps. Each case
// runs against a fresh real server, so a dropped link is a real one.
#include "ClientDataSet.h"
#include "DBEdit.h"
#include "Dialogs.h"
#include "MasterDataKit.h"
#include "OpenChildForm.h"
#include "TFrmywy.h"
#include "TFrmywyquery.h"
#include "Tdm.h"
#include "TestMain.h"

#include <QListWidget>
#include <QToolButton>

namespace {

// Each value names one row of the table. The switch in the test turns it into clicks and typing,
// while the checks after the switch are shared by all the rows.
enum class Command { SaveWithoutCode, SaveDuplicateCode, SaveAfterLinkDropped, RefreshAfterLinkDropped };

void click(QToolButton *button)
{
    // A simulated press and release passes through normal event handling, so a disabled button
    // does not fire, just as for an operator.
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// The macro specializes a Qt template, so it has to stand outside the unnamed namespace and after
// the enum. It lets the enum travel through the test table as a column type.
Q_DECLARE_METATYPE(Command)

class TestCommandFailures : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so a server dropped in one row cannot affect the
    // next. The previous kit is already gone by then: cleanup() resets it first, since make_unique
    // would otherwise build the new one while the old still existed.
    void init() { m_kit = std::make_unique<kit::MasterDataKit>(); }
    void cleanup() { m_kit.reset(); }

    void failedCommandReportsAndKeepsTheWindow_data();
    void failedCommandReportsAndKeepsTheWindow();
    void lookupWithDroppedLinkReportsAndStaysOpen();

private:
    std::unique_ptr<kit::MasterDataKit> m_kit;
};

void TestCommandFailures::failedCommandReportsAndKeepsTheWindow_data()
{
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("reportStart"); // the report's text begins with this
    QTest::addColumn<bool>("editing");        // the window is still editing
    QTest::addColumn<DataSetState>("state");
    QTest::addColumn<int>("pendingChanges");
    QTest::addColumn<QString>("nameShown"); // what the name edit still shows

    // The post itself fails, so the record stays in Insert state and never counts as a pending
    // change.
    QTest::newRow("failed post") << Command::SaveWithoutCode << QStringLiteral("业务员编号不能为空")
                                 << true << DataSetState::Insert << 0 << QStringLiteral("新业务员");
    // Here the post succeeded and the server refused afterwards: one change is pending, and the
    // record is open again in Edit state.
    QTest::newRow("server refusal") << Command::SaveDuplicateCode << QStringLiteral("服务器拒绝保存这个业务员")
                                    << true << DataSetState::Edit << 1 << QStringLiteral("新业务员");
    // The change is posted and pending, yet the data set is in Browse while the window still
    // counts as editing. The window's mode therefore cannot be derived from the data set's state
    // alone.
    QTest::newRow("dropped link on save") << Command::SaveAfterLinkDropped << QStringLiteral("与服务器")
                                          << true << DataSetState::Browse << 1 << QStringLiteral("改名");
    // The null QString means that nothing was typed; the test then expects the name that was shown
    // before the command.
    QTest::newRow("dropped link on refresh") << Command::RefreshAfterLinkDropped << QStringLiteral("与服务器")
                                             << false << DataSetState::Browse << 0 << QString();
}

void TestCommandFailures::failedCommandReportsAndKeepsTheWindow()
{
    QFETCH(Command, command);
    QFETCH(QString, reportStart);
    QFETCH(bool, editing);
    QFETCH(DataSetState, state);
    QFETCH(int, pendingChanges);
    QFETCH(QString, nameShown);
    // Created before the window opens, so the later count of exactly one box also covers the
    // opening.
    Dialogs::Recorder boxes;
    TFrmywy *w = OpenChildForm(Frmywy, m_kit->area());
    ClientDataSet *ds = w->editedDataSet();
    // Both values are taken before the command runs, as the baseline for what the window must
    // still show after it.
    const int records = ds->recordCount();
    const QString firstName = w->DBEdit2->text();

    switch (command) {
    case Command::SaveWithoutCode:
        click(w->n_insert);
        // Only the name is typed. DBEdit1, the code, stays blank, and that is what makes the save
        // fail.
        kit::typeInto(w->DBEdit2, QStringLiteral("新业务员"));
        click(w->n_save);
        break;
    case Command::SaveDuplicateCode:
        click(w->n_insert);
        // A seeded code already exists on the server, so the new record clashes with a stored one.
        kit::typeInto(w->DBEdit1, kit::salespersonCodes().first());
        kit::typeInto(w->DBEdit2, QStringLiteral("新业务员"));
        click(w->n_save);
        break;
    case Command::SaveAfterLinkDropped:
        click(w->n_edit);
        kit::typeInto(w->DBEdit2, QStringLiteral("改名"));
        // The link is dropped only after the edit has begun and the text is typed, so the save is
        // the step that meets the dead connection.
        m_kit->dropServer();
        click(w->n_save);
        break;
    case Command::RefreshAfterLinkDropped:
        m_kit->dropServer();
        click(w->n_refresh);
        break;
    }

    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().at(0).kind, Dialogs::Kind::ErrorReport);
    // Only the beginning of the text is compared; on a mismatch the full text is printed.
    QVERIFY2(boxes.shown().at(0).text.startsWith(reportStart), qPrintable(boxes.shown().at(0).text));
    QCOMPARE(w->isEditing(), editing);
    QCOMPARE(w->n_save->isEnabled(), editing);
    QCOMPARE(w->n_insert->isEnabled(), !editing);
    QCOMPARE(ds->state(), state);
    QCOMPARE(ds->changeCount(), pendingChanges);
    QCOMPARE(w->DBEdit2->text(), nameShown.isNull() ? firstName : nameShown);
    // Two of the editing rows insert a record, which may change the count, so the comparison is
    // made only where nothing was being edited.
    if (!editing)
        QCOMPARE(ds->recordCount(), records); // nothing the window showed is gone
}

void TestCommandFailures::lookupWithDroppedLinkReportsAndStaysOpen()
{
    Dialogs::Recorder boxes;
    // Dropped before the window is constructed, so its very first read already fails. One report,
    // an empty list and a window that stays open are expected, not a window that closes itself.
    m_kit->dropServer();
    TFrmywyquery lookup;
    lookup.show();
    QCOMPARE(boxes.shown().size(), 1);
    QCOMPARE(boxes.shown().at(0).kind, Dialogs::Kind::ErrorReport);
    QVERIFY(boxes.shown().at(0).text.startsWith(QStringLiteral("与服务器")));
    QVERIFY(lookup.isVisible());
    QCOMPARE(lookup.ListBox1->count(), 0);
    lookup.close();
}

MASTERDATA_TEST_MAIN(TestCommandFailures)
#include "tst_commandfailures.moc"
