#include "TFrmflash.h"
#include "SharedTexts.h"

#include "ShellImages.h"
#include "WindowLook.h"

#include <QCoreApplication>
#include <QLabel>

TFrmflash *Frmflash = nullptr;

TFrmflash::TFrmflash(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Frmflash"));
    setWindowTitle(QCoreApplication::applicationName());
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, 425, 279);
    Image1->setPixmap(ShellImages::splashPicture());
    Image1->setAccessibleName(texts::productName());
    WindowLook::fixAndCentre(this, QSize(425, 279));
}

void TFrmflash::showAndPaint()
{
    show();
    raise();
    repaint();
    // Let the window system map and draw the window before the long work starts.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

TFrmflash::~TFrmflash()
{
    // The global reference never outlives its window.
    if (Frmflash == this)
        Frmflash = nullptr;
}
