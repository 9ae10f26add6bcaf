/*
 * Builds a fixed-size window of caption and value rows, then holds its own constructor for the
 * configured pause while events other than user input are still handled. The settings are read
 * during construction, so later changes appear only in a new window. Each showing puts the focus
 * on the OK button.
 */
#include "TAboutBox.h"
#include "SharedTexts.h"

#include "ShellSettings.h"
#include "WindowLook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

TAboutBox *AboutBox = nullptr;

namespace {

// The start-up pause: the splash stays up and keeps painting, nothing else runs.
void startupPause(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // Each round handles events for at most the time left: with 300 ms set and 120 gone, the limit
    // is 180. Zero skips the loop. User input is held back and stays queued, not lost.
    while (timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents,
                                        int(milliseconds - timer.elapsed()));
    }
}

} // namespace

TAboutBox::TAboutBox(QWidget *parent)
    : QDialog(parent, WindowLook::fixedFrameFlags(Qt::Dialog))
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About"));
    setFont(WindowLook::songTi(9));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setGeometry(8, 8, 282, 161);

    ProductName = addPair(QStringLiteral("产品名称："), texts::productName(), 16, ProductNameLabel);
    Version = addPair(QStringLiteral("Version:"), QStringLiteral("1.001"), 44, VersionLabel);
    Author = addPair(QStringLiteral("作者:"), ShellSettings::aboutAuthor(), 72, AuthorLabel);
    Telephone = addPair(QStringLiteral("电话:"), ShellSettings::aboutTelephone(), 100, TelephoneLabel);
    Email = addPair(QStringLiteral("E-mail:"), ShellSettings::aboutEmail(), 128, EmailLabel);

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setAccessibleName(QStringLiteral("OK"));
    OKButton->setGeometry(111, 180, 75, 25);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    WindowLook::fixAndCentre(this, QSize(298, 218));
    // Runs before the constructor returns, so a creator that assigns the result of new to AboutBox
    // has not set it yet during the pause.
    startupPause(ShellSettings::startupPauseMs());
}

// Returns the value label and hands the caption label back through the reference. Callers step top
// by 28, so the 18-pixel rows leave 10 between them.
QLabel *TAboutBox::addPair(const QString &caption, const QString &value, int top, QLabel *&captionLabel)
{
    captionLabel = new QLabel(caption, Panel1);
    captionLabel->setGeometry(16, top, 80, 18);
    auto *valueLabel = new QLabel(value, Panel1);
    valueLabel->setGeometry(100, top, 170, 18);
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    valueLabel->setAccessibleName(caption);
    return valueLabel;
}

void TAboutBox::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    OKButton->setFocus(Qt::OtherFocusReason);
}

TAboutBox::~TAboutBox()
{
    // The global reference never outlives its window.
    if (AboutBox == this)
        AboutBox = nullptr;
}
