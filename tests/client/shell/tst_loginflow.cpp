// The login dialog and the login flow against a real server: every ending, the
// client's announcement and withdrawal, and the password change.
#include "ApplicationEnd.h"
#include "ClientIdentity.h"
#include "Dialogs.h"
#include "ServerThread.h"
#include "ShellTestKit.h"
#include "SocketConnection.h"
#include "TFrmchangepassword.h"
#include "TFrmlogin.h"
#include "TMainForm.h"
#include "WindowLook.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <memory>

namespace {

const QString Unreachable =
    QStringLiteral("你输入的IP地址不正确或者远程服务器未正确安装或者服务器端scktsrvr程序未运行");
const QString PickName = QStringLiteral("请选择用户名");

// Gives the recorded texts in order. A box of another kind or with another caption becomes a
// marked text such as "<1 box: ...>", so a comparison with plain messages fails and shows what
// appeared instead.
QStringList plainMessages(const Dialogs::Recorder &recorder)
{
    QStringList texts;
    for (const Dialogs::Shown &box : recorder.shown()) {
        if (box.kind == Dialogs::Kind::Plain && box.caption == QCoreApplication::applicationName())
            texts << box.text;
        else
            texts << QStringLiteral("<%1 box: %2>").arg(int(box.kind)).arg(box.text);
    }
    return texts;
}

// Returns an empty string for a name that is not in the list.
QString passwordOf(const QString &name)
{
    for (const auto &[operatorName, password] : ShellTestKit::operators()) {
        if (operatorName == name)
            return password;
    }
    return {};
}

} // namespace

// Runs each case against one server that lives for the whole suite, with windows and a message
// recorder made anew per case. Whatever a case changes on the server, its client list or a
// password, has to be undone before the next one: cleanup() withdraws the client, and the password
// case restores its own change.
class TestLoginFlow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void endingsBeforeUse_data();
    void endingsBeforeUse();
    void loginIsListedAndConfirmedCloseWithdraws_data();
    void loginIsListedAndConfirmedCloseWithdraws();
    void exitEndsWithoutWithdrawing();
    void connectingAgainAppendsNamesAndKeepsFirstServer();
    void passwordChangeTouchesOnlyOwnRow_data();
    void passwordChangeTouchesOnlyOwnRow();

private:
    // Logs in through the dialog as that operator; true when the client is in use.
    bool logIn(const QString &name);

    // Declared first so that it is built before and destroyed after the server and the recorder;
    // the settings are already redirected when those come to life.
    ShellTestKit m_kit;
    std::unique_ptr<ServerThread> m_server;
    std::unique_ptr<Dialogs::Recorder> m_recorder;
};

void TestLoginFlow::initTestCase()
{
    m_server = ShellTestKit::startServer();
}

void TestLoginFlow::init()
{
    // The recorder has to be in place before the windows exist, so that no message box can open
    // for real and block the run.
    m_kit.resetEnding();
    m_recorder = std::make_unique<Dialogs::Recorder>();
    ShellTestKit::createShellForms();
}

void TestLoginFlow::cleanup()
{
    // The server lists a client until its DelUser, also after the connection closed:
    // withdraw what a case left, so the next one starts with an empty list.
    if (MainForm && MainForm->SocketConnection1->connected() && !MainForm->operatorName().isEmpty()) {
        // Sent while MainForm still exists, since its connection is needed for the call. The four
        // values are the ones the client is listed under.
        const ClientIdentity &id = MainForm->identity;
        MainForm->SocketConnection1->call(QStringLiteral("DelUser"),
                                          QVariantList{id.host, id.ip, id.useralias, id.conntime});
    }
    ShellTestKit::destroyShellForms();
    m_recorder.reset();
}

// A successful login shows in three ways: the watchdog was not needed, the program is not ending,
// and the dialog has been destroyed. A refused login sets the ending instead.
bool TestLoginFlow::logIn(const QString &name)
{
    const QString address = m_server->address();
    const bool closed = ShellTestKit::runLoginFlow([&](TFrmlogin *dialog) {
        ShellTestKit::connectAndFill(dialog, address, name, passwordOf(name));
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    });
    return closed && !ApplicationEnd::ending() && !Frmlogin;
}

// Each row is a way to leave the dialog without a login. Connecting to the reachable server shows
// PickName once, so it leads the expected messages in every such row; what follows it comes from
// the closing step.
void TestLoginFlow::endingsBeforeUse_data()
{
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<bool>("connect");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("closing"); // ok, cancel, escape, enter (at once), none
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("wrong password") << true << true << "张三" << "zs-口令2" << "ok"
                                    << QStringList{PickName, QStringLiteral("口令不正确")};
    QTest::newRow("password of another operator") << true << true << "张三" << passwordOf("李四") << "ok"
                                                  << QStringList{PickName, QStringLiteral("口令不正确")};
    // The name is typed because it is not on the list, and the answer is the same as for a wrong
    // password.
    QTest::newRow("typed unknown name") << true << true << "王五" << "x" << "ok"
                                        << QStringList{PickName, QStringLiteral("口令不正确")};
    // The blank is kept, not trimmed, so this name counts as a different operator.
    QTest::newRow("name with a blank added") << true << true << "张三 " << passwordOf("张三") << "ok"
                                             << QStringList{PickName, QStringLiteral("口令不正确")};
    QTest::newRow("empty password") << true << true << "张三" << "" << "ok"
                                    << QStringList{PickName, QStringLiteral("未选择用户名或未输入密码")};
    // A name made only of blanks and a tab ends the program without a message of its own; PickName
    // comes from connecting.
    QTest::newRow("blank name") << true << true << " \t " << "x" << "ok" << QStringList{PickName};
    // With "none" the test presses nothing after the failed connect, so the dialog has to close by
    // itself or the watchdog fails the case.
    QTest::newRow("unreachable server") << false << true << "" << "" << "none" << QStringList{Unreachable};
    QTest::newRow("cancel after connecting") << true << true << "张三" << passwordOf("张三") << "cancel"
                                             << QStringList{PickName};
    QTest::newRow("escape") << true << false << "" << "" << "escape" << QStringList{};
    QTest::newRow("enter at once presses OK") << true << false << "" << "" << "enter" << QStringList{};
}

// Whatever the row does, the outcome is the same: the dialog closes, the program is ending, no
// operator is set and the server lists nobody.
void TestLoginFlow::endingsBeforeUse()
{
    QFETCH(bool, reachable);
    QFETCH(bool, connect);
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, closing);
    QFETCH(QStringList, messages);

    // Port 1 on the local machine stands for a server that does not answer.
    const QString address = reachable ? m_server->address() : QStringLiteral("127.0.0.1:1");
    const bool closed = ShellTestKit::runLoginFlow([&](TFrmlogin *dialog) {
        if (connect)
            ShellTestKit::connectAndFill(dialog, address, name, password);
        if (closing == QLatin1String("ok")) {
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        } else if (closing == QLatin1String("cancel")) {
            QTest::mouseClick(dialog->BitBtn2, Qt::LeftButton);
        } else if (closing == QLatin1String("escape")) {
            QTest::keyClick(dialog->Edit2, Qt::Key_Escape);
        } else if (closing == QLatin1String("enter")) {
            // A failing check in this callback returns only from the callback. The dialog then
            // stays open until the watchdog closes it and the check on closed fails too.
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            // The OK button has the focus when the dialog opens, so Enter presses it although
            // nothing was filled in.
            QCOMPARE(QApplication::focusWidget(), dialog->BitBtn1);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
    });
    QVERIFY2(closed, "the login dialog stayed open");
    // Compares the whole list, so a missing, extra or reordered message fails the row.
    QCOMPARE(plainMessages(*m_recorder), messages);
    QVERIFY(ApplicationEnd::ending());
    QVERIFY(MainForm->operatorName().isEmpty());
    QVERIFY(m_server->entries().isEmpty());
}

void TestLoginFlow::loginIsListedAndConfirmedCloseWithdraws_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("OK button") << false;
    QTest::newRow("close box acts as OK") << true;
}

// Follows one client through its whole stay: login, listing on the server, a close that is
// declined, and a close that is confirmed and withdraws it.
void TestLoginFlow::loginIsListedAndConfirmedCloseWithdraws()
{
    QFETCH(bool, closeBox);
    const QString address = m_server->address();
    QVERIFY(ShellTestKit::runLoginFlow([&](TFrmlogin *dialog) {
        ShellTestKit::connectAndFill(dialog, address, QStringLiteral("李四"), passwordOf("李四"));
        // Closing the window here must log in just as the OK button does, since the boxes are
        // filled in correctly.
        if (closeBox)
            dialog->close();
        else
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    }));
    QVERIFY(!ApplicationEnd::ending());
    QVERIFY(!Frmlogin); // destroyed after the check
    QCOMPARE(MainForm->operatorName(), QStringLiteral("李四"));

    const QList<ClientEntry> listed = m_server->entries();
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().host, LocalHostName());
    QCOMPARE(listed.first().ip, LocalIPAddress());
    QCOMPARE(listed.first().useralias, QStringLiteral("李四"));
    // Accepts a time with a one-digit or two-digit hour, such as 9:05:07 or 14:30:00. The pattern
    // has no end anchor, so a suffix after the seconds is allowed, and the next check rules out a
    // fraction.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}")).match(listed.first().conntime).hasMatch(),
             qPrintable(listed.first().conntime));
    QVERIFY(!listed.first().conntime.contains(QLatin1Char('.')));
    // Both sides must hold the same text, because the client sends its own copy back with DelUser.
    QCOMPARE(MainForm->identity.conntime, listed.first().conntime);
    QCOMPARE(plainMessages(*m_recorder), QStringList{PickName});

    // runLoginFlow() calls FormShow() directly and does not show the window, so it is shown here
    // before closing is tried.
    MainForm->show();
    m_recorder->clear();
    // Declining the question must leave everything as it was: window visible, client listed,
    // program not ending.
    m_recorder->answer(false);
    QVERIFY(!MainForm->close());
    QVERIFY(MainForm->isVisible());
    QCOMPARE(m_server->entries().size(), 1);
    QVERIFY(!ApplicationEnd::ending());

    m_recorder->answer(true);
    QVERIFY(MainForm->close());
    QVERIFY(m_server->entries().isEmpty());
    QVERIFY(ApplicationEnd::ending());
    // Both closes since clear() asked once each, the declined one and the confirmed one.
    QCOMPARE(m_recorder->shown().size(), 2);
    for (const Dialogs::Shown &box : m_recorder->shown()) {
        QCOMPARE(box.kind, Dialogs::Kind::Question);
        QCOMPARE(box.caption, QStringLiteral("提示信息"));
        QCOMPARE(box.text, QStringLiteral("请确认是否退出本系统"));
    }
}

// The menu exit ends the program at once, unlike closing the window, which asks first and
// withdraws the client. cleanup() removes the entry left here.
void TestLoginFlow::exitEndsWithoutWithdrawing()
{
    QVERIFY(logIn(QStringLiteral("张三")));
    QCOMPARE(m_server->entries().size(), 1);
    m_recorder->clear();
    MainForm->FileOpenItem->trigger();
    QVERIFY(ApplicationEnd::ending());
    QVERIFY(m_recorder->shown().isEmpty()); // no question
    QCOMPARE(m_server->entries().size(), 1); // still listed: no DelUser
}

// Presses connect three times in one dialog. Each press appends the operator names again, so with
// two operators the list grows from 2 to 4 to 6 entries, all from the first server.
void TestLoginFlow::connectingAgainAppendsNamesAndKeepsFirstServer()
{
    const QString address = m_server->address();
    const int operatorCount = int(ShellTestKit::operators().size());
    QVERIFY(ShellTestKit::runLoginFlow([&](TFrmlogin *dialog) {
        // Name and password stay disabled, in a different background colour, until a connect
        // succeeds.
        QVERIFY(!dialog->ComboBox1->isEnabled());
        QVERIFY(!dialog->Edit1->isEnabled());
        QCOMPARE(WindowLook::baseColor(dialog->ComboBox1), WindowLook::infoBk());

        dialog->Edit2->setText(address);
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QCOMPARE(dialog->ComboBox1->count(), operatorCount);
        QVERIFY(dialog->ComboBox1->isEnabled());
        QVERIFY(dialog->Edit1->isEnabled());
        QCOMPARE(WindowLook::baseColor(dialog->Edit1), WindowLook::windowColor());

        // A new address does not move an open connection.
        dialog->Edit2->setText(QStringLiteral("127.0.0.1:1"));
        // Nothing needs to answer at the new address: the names are read again over the connection
        // already open, giving 2 * 2 = 4 entries.
        QTest::mouseClick(dialog->Button1, Qt::LeftButton);
        QCOMPARE(dialog->ComboBox1->count(), 2 * operatorCount);
        // Enter in the password box presses the connect button.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->Edit1->setFocus();
        QCOMPARE(QApplication::focusWidget(), dialog->Edit1);
        QTest::keyClick(dialog->Edit1, Qt::Key_Return);
        QCOMPARE(dialog->ComboBox1->count(), 3 * operatorCount);
        // Entry 2 starts the second copy of the list, so it repeats entry 0.
        QCOMPARE(dialog->ComboBox1->itemText(operatorCount), dialog->ComboBox1->itemText(0));

        // Index 2 * 2 + 1 = 5 is the second operator in the third copy. A repeated entry must log
        // in as well as the first one.
        dialog->ComboBox1->setCurrentIndex(2 * operatorCount + 1);
        dialog->Edit1->setText(passwordOf(dialog->ComboBox1->currentText()));
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
    }));
    // One notice for each of the three connects; the login itself adds none.
    QCOMPARE(plainMessages(*m_recorder), (QStringList{PickName, PickName, PickName}));
    QVERIFY(!ApplicationEnd::ending());
    QCOMPARE(m_server->entries().size(), 1);
}

// The last two rows type confirmations that differ only in case or by a trailing blank, and both
// must be refused.
void TestLoginFlow::passwordChangeTouchesOnlyOwnRow_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("how"); // menu, label, enter
    QTest::addColumn<bool>("changed");

    QTest::newRow("through the menu") << "new pw 1" << "new pw 1" << "menu" << true;
    QTest::newRow("through the navigation label") << "n2" << "n2" << "label" << true;
    QTest::newRow("enter in the confirmation box") << "n3" << "n3" << "enter" << true;
    QTest::newRow("letter case counts") << "Abc" << "abc" << "menu" << false;
    QTest::newRow("blanks count") << "abc" << "abc " << "menu" << false;
}

// Changes the password of the logged-in operator through the dialog, then tests the old and new
// passwords with fresh connections, so the result is what the server stored and not what the
// client believes.
void TestLoginFlow::passwordChangeTouchesOnlyOwnRow()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, how);
    QFETCH(bool, changed);

    const QString name = QStringLiteral("张三");
    const QString old = passwordOf(name);
    QVERIFY(logIn(name));
    m_recorder->clear();
    MainForm->show();
    QVERIFY(QTest::qWaitForWindowExposed(MainForm));

    bool boxesStartedEmpty = false;
    // Armed before the dialog is opened, because opening it blocks until it closes. That is also
    // why capturing local variables by reference works here.
    QTimer::singleShot(0, Frmchangepassword, [&] {
        TFrmchangepassword *dialog = Frmchangepassword;
        boxesStartedEmpty = dialog->Edit1->text().isEmpty() && dialog->Edit2->text().isEmpty();
        QTest::keyClicks(dialog->Edit1, first);
        QTest::keyClicks(dialog->Edit2, second);
        if (how == QLatin1String("enter"))
            QTest::keyClick(dialog->Edit2, Qt::Key_Return);
        else
            QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject(); // keeps a failing case from hanging
    });
    // Both ways must open the same dialog; the "enter" rows open it through the menu as well.
    if (how == QLatin1String("label"))
        QTest::mouseClick(MainForm->Label2, Qt::LeftButton);
    else
        MainForm->N15->trigger();

    QVERIFY(boxesStartedEmpty);
    QVERIFY(!Frmchangepassword->isVisible());
    QCOMPARE(plainMessages(*m_recorder),
             changed ? QStringList{} : QStringList{QStringLiteral("两次口令输入不一致")});
    // Exactly one of the two passwords works: the new one after a change, the old one after a
    // refusal.
    QCOMPARE(m_server->canLogIn(name, first), changed);
    QCOMPARE(m_server->canLogIn(name, old), !changed);
    // The other operator's password must have survived the change.
    QVERIFY(m_server->canLogIn(QStringLiteral("李四"), passwordOf("李四")));

    // The next showing starts with both boxes empty again.
    bool emptyAgain = false;
    // Escape leaves this second showing, so the password is not changed again.
    QTimer::singleShot(0, Frmchangepassword, [&] {
        emptyAgain = Frmchangepassword->Edit1->text().isEmpty() && Frmchangepassword->Edit2->text().isEmpty();
        QTest::keyClick(Frmchangepassword->Edit1, Qt::Key_Escape);
    });
    MainForm->N15->trigger();
    QVERIFY(emptyAgain);
    QVERIFY(!Frmchangepassword->isVisible());

    // Put the seeded password back for the cases that follow.
    if (changed) {
        // The call carries a password but no name, so it applies to the operator logged in on this
        // connection, which must still be open.
        MainForm->SocketConnection1->call(QStringLiteral("ChangePassword"), QVariantList{old});
        QVERIFY(m_server->canLogIn(name, old));
    }
}

// The macro creates the application object before the test object, so m_kit's constructor already
// runs with an application in place.
QTEST_MAIN(TestLoginFlow)
#include "tst_loginflow.moc"
