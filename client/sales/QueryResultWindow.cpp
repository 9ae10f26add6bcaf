/*
 * Builds a result window from a Setup: button bar, grid and totals bar stacked in one layout, with
 * grid and navigator on the same data source. The totals labels are the only store of the totals:
 * showTotals writes them and report() reads them back. Closing goes through the MdiChild, whose
 * callback reaches FormClose after construction, so a derived window's override is the one that
 * runs.
 */
#include "QueryResultWindow.h"

#include "ClientDataSet.h"
#include "CommandGuard.h"
#include "DBGrid.h"
#include "DBNavigator.h"
#include "EditorLook.h"
#include "GridReportMenu.h"
#include "SharedTexts.h"
#include "WindowLook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMdiSubWindow>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton *flatButton(const QString &objectName, const QString &caption, int x, QWidget *bar)
{
    auto *button = new QToolButton(bar);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setAutoRaise(true);
    // The bar has no layout, so the positions depend on each other: the buttons cover x 24 to 103
    // and 116 to 195, and the navigator starts at 216.
    button->setGeometry(x, 8, 80, 25);
    return button;
}

QLabel *caption(const QString &text, QLabel *value, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setBuddy(value);
    return label;
}
} // namespace

QueryResultWindow::QueryResultWindow(QWidget *owner, const Setup &setup)
    : QWidget(owner, Qt::Window)
{
    setObjectName(setup.objectName);
    setWindowTitle(setup.caption);
    EditorLook::applyWindowLook(this);
    resize(setup.outerSize);

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(41);
    Panel3->setFrameShape(QFrame::Panel);
    Panel3->setFrameShadow(QFrame::Sunken);
    if (setup.topBarColor.isValid())
        WindowLook::setBackground(Panel3, setup.topBarColor);
    n_print = flatButton(QStringLiteral("n_print"), QStringLiteral("打印"), 24, Panel3);
    n_exit = flatButton(QStringLiteral("n_exit"), QStringLiteral("退出"), 116, Panel3);
    DBNavigator1 = new DBNavigator(Panel3);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setDataSource(setup.source);
    DBNavigator1->setVisibleButtons(DBNavigator::First | DBNavigator::Prior | DBNavigator::Next | DBNavigator::Last);
    DBNavigator1->move(216, 8);

    DBGrid1 = new DBGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(setup.caption);
    DBGrid1->setDataSource(setup.source);
    DBGrid1->setColumns(setup.columns);
    DBGrid1->setReadOnly(true);
    DBGrid1->setColor(WindowLook::infoBk());

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(52);
    if (setup.bottomBarColor.isValid())
        WindowLook::setBackground(Panel2, setup.bottomBarColor);
    Label1 = new QLabel(QStringLiteral("Label1"), Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(QStringLiteral("Label2"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    auto *totals = new QHBoxLayout(Panel2);
    totals->setContentsMargins(24, 0, 24, 0);
    totals->addWidget(caption(QStringLiteral("数量合计："), Label1, Panel2));
    totals->addWidget(Label1);
    totals->addSpacing(80);
    totals->addWidget(caption(QStringLiteral("金额合计："), Label2, Panel2));
    totals->addWidget(Label2);
    totals->addStretch();
    m_totals = setup.totals;
    // Panel2 and its labels exist even when hidden, so showTotals may be called on a window
    // without totals and needs no null check.
    Panel2->setVisible(m_totals);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(Panel3);
    // Only the grid has a stretch factor, so it takes all the height the two fixed bars leave.
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(Panel2);

    // The report is built when the menu asks for it, not here: conditions and totals are set only
    // after this constructor.
    GridReportMenu::install(DBGrid1, [this] { return report(); });
    connectCommand(n_print, &QToolButton::clicked, this, &QueryResultWindow::n_printClick);
    connectCommand(n_exit, &QToolButton::clicked, this, &QueryResultWindow::n_exitClick);
    // Result windows live maximised: every activation of their frame maximises it again.
    m_mdi = new MdiChild(
        this,
        [this] {
            // There may be no frame, in which case activation does nothing.
            if (QMdiSubWindow *frame = mdiFrame())
                frame->showMaximized();
        },
        [this] { FormClose(); });
}

GridReport QueryResultWindow::report() const
{
    GridReport report;
    report.title = windowTitle();
    report.conditions = m_conditions;
    // Taken from the labels, so the report carries the same totals as the window, also when they
    // have been cleared. Without a totals bar the list stays empty.
    if (m_totals)
        report.totals = {texts::quantityTotal(Label1->text()), texts::amountTotal(Label2->text())};
    return report;
}

QMdiSubWindow *QueryResultWindow::mdiFrame() const
{
    return m_mdi->frame();
}

void QueryResultWindow::closeWindow()
{
    m_mdi->close();
}

void QueryResultWindow::n_printClick()
{
    GridReportMenu::print(DBGrid1, [this] { return report(); });
}

void QueryResultWindow::showTotals(const QString &quantity, const QString &amount)
{
    // The texts are shown as given; any rounding or formatting has to be done by the caller.
    Label1->setText(quantity);
    Label2->setText(amount);
}

void QueryResultWindow::clearTotalsOnClose(ClientDataSet *rows)
{
    // With this window as the context object the connection ends when the window is destroyed, so
    // a dataset that lives longer cannot reach deleted labels.
    connect(rows, &ClientDataSet::afterClose, this, [this] { showTotals(QString(), QString()); });
    // A dataset that is already closed sends no afterClose for it, so the labels are cleared here;
    // for an open one the totals stay until it closes.
    if (!rows->active())
        showTotals(QString(), QString());
}

void QueryResultWindow::n_exitClick()
{
    closeWindow();
}

