/*
 * Shows four buttons that move the cursor of an OperatorTable. Each click calls one of the table's
 * move methods, the table emits changed, and updateButtons then enables only the moves that still
 * lead somewhere. The table is not owned here and must outlive the navigator.
 */
#include "RecordNavigator.h"

#include "OperatorTable.h"
#include "CommandGuard.h"
#include "UiLook.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>

namespace {
constexpr int kButtonWidth = 25;
constexpr int kButtonHeight = 25;
} // namespace

RecordNavigator::RecordNavigator(OperatorTable &table, QWidget *parent) : QWidget(parent), m_table(table)
{
    uilook::loadIcons();
    // The layout must be installed before the first addButton call, which reaches it through
    // layout().
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_first = addButton(QStringLiteral("nbFirst"), QStringLiteral("第一条"), QStringLiteral("first"), &OperatorTable::first);
    m_prior = addButton(QStringLiteral("nbPrior"), QStringLiteral("上一条"), QStringLiteral("prior"), &OperatorTable::prior);
    m_next = addButton(QStringLiteral("nbNext"), QStringLiteral("下一条"), QStringLiteral("next"), &OperatorTable::next);
    m_last = addButton(QStringLiteral("nbLast"), QStringLiteral("最后一条"), QStringLiteral("last"), &OperatorTable::last);
    setFixedSize(4 * kButtonWidth, kButtonHeight);
    connect(&m_table, &OperatorTable::changed, this, &RecordNavigator::updateButtons);
    // The signal reports later changes only, so the initial button state is set here.
    updateButtons();
}

QToolButton *RecordNavigator::addButton(const QString &objectName, const QString &caption, const QString &icon,
                                        void (OperatorTable::*move)())
{
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setIcon(QIcon(QStringLiteral(":/server/ui/icons/%1.png").arg(icon)));
    // The caption is what a screen reader announces and the tool tip shows.
    button->setText(caption);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setFixedSize(kButtonWidth, kButtonHeight);
    // The move is kept as a member pointer, so one handler serves all four buttons.
    connect(button, &QToolButton::clicked, this, [this, move] {
        runCommand(window(), [this, move] { (m_table.*move)(); });
    });
    layout()->addWidget(button);
    return button;
}

// An empty table counts as both bof and eof, which disables all four buttons. While a row is
// inserted after 3 stored ones, the cursor is 3 of 4 rows, so only first and prior are enabled,
// and clicking either posts that row before moving.
void RecordNavigator::updateButtons()
{
    const bool active = m_table.isActive();
    m_first->setEnabled(active && !m_table.bof());
    m_prior->setEnabled(active && !m_table.bof());
    m_next->setEnabled(active && !m_table.eof());
    m_last->setEnabled(active && !m_table.eof());
}
