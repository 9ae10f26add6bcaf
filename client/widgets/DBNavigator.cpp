/*
 * Builds four buttons that move the cursor of a data source's dataset and greys out those that
 * would lead nowhere. A click runs through runCommand into btnClick, which moves the dataset.
 * Notifications arriving over the link and the end of btnClick both lead to updateButtons, the one
 * place where buttons are enabled or disabled, so its result depends on the dataset's present
 * position and not on which button was pressed.
 */
#include "DBNavigator.h"

#include "CommandGuard.h"
#include "DataSource.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace {

QToolButton *makeButton(QWidget *parent, QStyle::StandardPixmap icon, const QString &caption,
                        const QString &objectName)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setText(caption);
    button->setToolTip(caption);
    button->setAccessibleName(caption);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(false);
    // Tab reaches the button but a mouse click does not move the focus to it, so a control being
    // edited keeps the focus while the user navigates.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

} // namespace

DBNavigator::DBNavigator(QWidget *parent)
    : QWidget(parent)
    , m_first(makeButton(this, QStyle::SP_MediaSkipBackward, QStringLiteral("第一条记录"), QStringLiteral("First")))
    , m_prior(makeButton(this, QStyle::SP_MediaSeekBackward, QStringLiteral("上一条记录"), QStringLiteral("Prior")))
    , m_next(makeButton(this, QStyle::SP_MediaSeekForward, QStringLiteral("下一条记录"), QStringLiteral("Next")))
    , m_last(makeButton(this, QStyle::SP_MediaSkipForward, QStringLiteral("最后一条记录"), QStringLiteral("Last")))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton *b : {m_first, m_prior, m_next, m_last})
        layout->addWidget(b);
    layout->addStretch();
    // The window is looked up at the click, not here, because the navigator may be placed in
    // another window after construction.
    connect(m_first, &QToolButton::clicked, this, [this] { runCommand(window(), [this] { btnClick(First); }); });
    connect(m_prior, &QToolButton::clicked, this, [this] { runCommand(window(), [this] { btnClick(Prior); }); });
    connect(m_next, &QToolButton::clicked, this, [this] { runCommand(window(), [this] { btnClick(Next); }); });
    connect(m_last, &QToolButton::clicked, this, [this] { runCommand(window(), [this] { btnClick(Last); }); });
    setAccessibleName(QStringLiteral("记录导航"));
    updateButtons();
}

QToolButton *DBNavigator::button(Button which) const
{
    switch (which) {
    case First: return m_first;
    case Prior: return m_prior;
    case Next: return m_next;
    case Last: return m_last;
    }
    // Reached only with a value that is not exactly one button, such as First | Last.
    return nullptr;
}

void DBNavigator::setDataSource(DataSource *source)
{
    m_source = source;
    const auto update = [this] { updateButtons(); };
    m_link.bind(source, {
        .changed = update,
        .cursorMoved = update,
        .stateChanged = [this](DataSetState) { updateButtons(); },
    });
    // Binding sends no notification of its own, so the buttons are brought up to date here, also
    // when source is null.
    updateButtons();
}

void DBNavigator::setVisibleButtons(Buttons buttons)
{
    m_visible = buttons;
    for (Button which : {First, Prior, Next, Last})
        button(which)->setVisible(buttons.testFlag(which));
}

void DBNavigator::btnClick(Button which)
{
    ClientDataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
    if (!dataSet || !dataSet->active())
        return;
    switch (which) {
    case First: dataSet->first(); break;
    case Prior: dataSet->prior(); break;
    case Next: dataSet->next(); break;
    case Last: dataSet->last(); break;
    }
    updateButtons();
}

void DBNavigator::updateButtons()
{
    ClientDataSet *dataSet = m_source ? m_source->dataSet() : nullptr;
    // When this is false both tests below stop at !usable, which keeps them from touching a null
    // dataset.
    const bool usable = dataSet && dataSet->active() && !dataSet->isEmpty() && m_source->enabled();
    // The position decides, not the bof/eof flags: those describe the last move
    // attempt and are not yet updated when the cursor announces a move.
    // A set fetched in packets may hold rows on the server beyond the ones held.
    const bool atStart = !usable || (dataSet->recNo() <= 1 && !dataSet->hasRowsBefore());
    // With recNo 50 of 50 held rows, Next and Last stay enabled as long as hasRowsAfter() reports
    // more; once it reports none, both are disabled.
    const bool atEnd = !usable || (dataSet->recNo() >= dataSet->recordCount() && !dataSet->hasRowsAfter());
    m_first->setEnabled(!atStart);
    m_prior->setEnabled(!atStart);
    m_next->setEnabled(!atEnd);
    m_last->setEnabled(!atEnd);
}
