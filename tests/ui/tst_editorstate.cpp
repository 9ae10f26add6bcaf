// The editor state: held by the window, never read back from a control; apply() sets
// every control from it, toggle() flips each control from its own setting.
#include "EditorState.h"
#include "WindowLook.h"

#include <QApplication>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

namespace {

struct Editor {
    QWidget window;
    QWidget *bar = new QWidget(&window);
    QLineEdit *code = new QLineEdit(&window);
    QLineEdit *name = new QLineEdit(&window);
    QToolButton *insert = new QToolButton(bar);
    QToolButton *save = new QToolButton(bar);
    QWidget *tree = new QWidget(&window);
    EditorState state;

    Editor()
    {
        state.setToggledEdits({code, name});
        state.addToggledButton(insert, true);
        state.addToggledButton(save, false);
        state.setNavigationControl(tree);
    }
    // The controls' own settings, whatever their parents make of them.
    static bool own(const QWidget *w) { return !w->testAttribute(Qt::WA_ForceDisabled); }
    QString controls() const
    {
        auto mark = [](bool on) { return on ? QLatin1Char('1') : QLatin1Char('0'); };
        QString s;
        for (const QWidget *w : {static_cast<const QWidget *>(code), static_cast<const QWidget *>(name),
                                 static_cast<const QWidget *>(insert), static_cast<const QWidget *>(save), static_cast<const QWidget *>(tree)})
            s += mark(own(w));
        s += QLatin1Char(' ');
        for (const QLineEdit *e : {code, name})
            s += WindowLook::baseColor(e) == WindowLook::infoBk() ? QLatin1Char('i') : QLatin1Char('w');
        return s;
    }
};

} // namespace

Q_DECLARE_METATYPE(EditorState::Mode)

class TestEditorState : public QObject {
    Q_OBJECT
private slots:
    void applySetsEveryControl_data();
    void applySetsEveryControl();
    void toggleFlipsAndKeepsTheMode();
    void stateIsNotReadFromWidgets();
};

void TestEditorState::applySetsEveryControl_data()
{
    QTest::addColumn<EditorState::Mode>("mode");
    QTest::addColumn<QString>("controls"); // code name insert save tree, then edit colours
    QTest::newRow("browse") << EditorState::Mode::Browse << QStringLiteral("00101 ii");
    QTest::newRow("insert") << EditorState::Mode::Insert << QStringLiteral("11010 ww");
    QTest::newRow("edit") << EditorState::Mode::Edit << QStringLiteral("11010 ww");
}

void TestEditorState::applySetsEveryControl()
{
    QFETCH(EditorState::Mode, mode);
    QFETCH(QString, controls);
    Editor e;
    // Controls left in any state by earlier code are set, not flipped.
    e.code->setEnabled(mode == EditorState::Mode::Browse);
    e.save->setEnabled(true);
    WindowLook::setBaseColor(e.name, Qt::red);
    e.state.setMode(mode);
    QCOMPARE(e.controls(), controls);
    QCOMPARE(e.state.mode(), mode);
    QCOMPARE(e.state.isEditing(), mode != EditorState::Mode::Browse);
}

void TestEditorState::toggleFlipsAndKeepsTheMode()
{
    Editor e;
    e.state.apply();
    e.state.toggle(EditorState::Mode::Insert);
    QCOMPARE(e.state.mode(), EditorState::Mode::Insert);
    QCOMPARE(e.controls(), QStringLiteral("11010 ww"));
    // A refused new record is kept as a change: the mode follows, no control moves.
    e.state.setEditingMode(EditorState::Mode::Edit);
    QCOMPARE(e.state.mode(), EditorState::Mode::Edit);
    QCOMPARE(e.controls(), QStringLiteral("11010 ww"));
    e.state.toggle();
    QCOMPARE(e.state.mode(), EditorState::Mode::Browse);
    QCOMPARE(e.controls(), QStringLiteral("00101 ii"));

    // Each control goes by its own setting and colour: one set apart stays apart.
    e.name->setEnabled(true);
    WindowLook::setBaseColor(e.name, WindowLook::windowColor());
    e.state.toggle();
    QCOMPARE(e.controls(), QStringLiteral("10010 wi"));
}

void TestEditorState::stateIsNotReadFromWidgets()
{
    Editor e;
    e.state.apply();
    // A disabled parent (a modal box, a disabled bar) changes what the buttons show,
    // not the window's state or the buttons' own settings.
    e.bar->setEnabled(false);
    e.window.setEnabled(false);
    QVERIFY(!e.state.isEditing());
    e.state.toggle(EditorState::Mode::Edit);
    QVERIFY(e.state.isEditing());
    QCOMPARE(e.controls(), QStringLiteral("11010 ww"));
    e.window.setEnabled(true);
    e.bar->setEnabled(true);
    QVERIFY(e.save->isEnabled());
    QVERIFY(!e.insert->isEnabled());
}

QTEST_MAIN(TestEditorState)
#include "tst_editorstate.moc"
