/*
 * Builds a fixed-size dialog entirely in code. Both constructors end in build(), which lays out a
 * sunken panel, fills it with caption and value pairs through addLine(), and adds the button that
 * accepts the dialog. The settings are read only while building, so a later change in the file
 * does not reach a box that already exists.
 */
#include "TFrmabout.h"

#include "UiLook.h"
#include "WindowLook.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {
constexpr int kClientWidth = 314;
constexpr int kClientHeight = 237;
constexpr int kLineHeight = 28;
} // namespace

TFrmabout::TFrmabout(QWidget *parent) : QDialog(parent, WindowLook::fixedFrameFlags(Qt::Window))
{
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Brontide"), QStringLiteral("Brontide"));
    build(settings);
}

TFrmabout::TFrmabout(QSettings &settings, QWidget *parent) : QDialog(parent, WindowLook::fixedFrameFlags(Qt::Window))
{
    build(settings);
}

void TFrmabout::build(QSettings &settings)
{
    setObjectName(QStringLiteral("Frmabout"));
    setWindowTitle(QStringLiteral("关于"));
    setFont(WindowLook::songTi(9));
    resize(kClientWidth, kClientHeight);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(8, 8, kClientWidth - 16, 176);
    // Must be set before the first addLine(), which parents its labels to Panel1 and takes their
    // width from it.
    Panel1 = panel;

    settings.beginGroup(QStringLiteral("About"));
    addLine(0, QStringLiteral("ProductName"), QStringLiteral("产品名称："), QStringLiteral("Varnex管理服务器"));
    addLine(1, QStringLiteral("Version"), QStringLiteral("Version:"), QStringLiteral("1.001"));
    // Inside the group this key is About/Author. A missing key gives an empty string, so the
    // caption then stands alone.
    addLine(2, QStringLiteral("Author"), QStringLiteral("作者:"), settings.value(QStringLiteral("Author")).toString());
    addLine(3, QStringLiteral("Telephone"), QStringLiteral("电话:"), settings.value(QStringLiteral("Telephone")).toString());
    addLine(4, QStringLiteral("Email"), QStringLiteral("E-mail:"), settings.value(QStringLiteral("Email")).toString());
    settings.endGroup();

    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setGeometry((kClientWidth - 75) / 2, 196, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    uilook::fixAndCentre(this);
}

void TFrmabout::addLine(int row, const QString &objectName, const QString &caption, const QString &value)
{
    // Row 4 starts at 16 + 4 * 28 = 128 and ends at 148, inside the panel's height of 176.
    const int y = 16 + row * kLineHeight;
    auto *captionLabel = new QLabel(caption, Panel1);
    captionLabel->setObjectName(objectName + QStringLiteral("Label"));
    captionLabel->setGeometry(16, y, 88, 20);
    auto *valueLabel = new QLabel(value, Panel1);
    valueLabel->setObjectName(objectName);
    // The panel is 314 - 16 = 298 wide, so the value gets 178 and ends 16 short of the right edge.
    valueLabel->setGeometry(104, y, Panel1->width() - 120, 20);
    valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A screen reader reads the value under its caption.
    valueLabel->setAccessibleName(caption);
}
