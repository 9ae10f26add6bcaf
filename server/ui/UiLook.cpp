#include "UiLook.h"

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

// Q_INIT_RESOURCE may not stand inside a namespace.
static void initServerUiResources()
{
    Q_INIT_RESOURCE(ServerUi);
}

namespace uilook {

void loadIcons()
{
    static const bool loaded = (initServerUiResources(), true);
    Q_UNUSED(loaded);
}

QFont songTi(int pointSize)
{
    QFont font(QStringLiteral("宋体"), pointSize);
    // Qt tries the families in order; the later ones are the CJK fonts Linux installs.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
    font.setPointSize(pointSize);
    return font;
}

QColor consoleBackground()
{
    return QColor(167, 150, 233);
}

QColor infoBk()
{
    return QApplication::palette().color(QPalette::ToolTipBase);
}

QColor windowColor()
{
    return QApplication::palette().color(QPalette::Base);
}

void setBaseColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, color);
    widget->setPalette(palette);
}

QColor baseColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::Base);
}

void setBackground(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, color);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QString flatMenuStyleSheet()
{
    // Flat items, a grey icon gutter, and a blue frame around the item under the mouse.
    return QStringLiteral(
        "QMenuBar { background: #ECE9D8; border-bottom: 1px solid #ACA899; }"
        "QMenuBar::item { padding: 3px 8px; background: transparent; }"
        "QMenuBar::item:selected { background: #C1D2EE; border: 1px solid #316AC5; }"
        "QMenuBar::item:pressed { background: #C1D2EE; border: 1px solid #316AC5; }"
        "QMenu { background: #FFFFFF; border: 1px solid #8A867A; padding: 1px; }"
        "QMenu::item { padding: 4px 24px 4px 30px; border: 1px solid transparent; }"
        "QMenu::item:selected { background: #C1D2EE; border: 1px solid #316AC5; color: #000000; }"
        "QMenu::icon { padding-left: 6px; }"
        "QMenu::separator { height: 1px; background: #C5C2B8; margin: 3px 4px 3px 28px; }");
}

Qt::WindowFlags fixedWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

void fixAndCentre(QWidget *window)
{
    window->setFixedSize(window->size());
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    frame.moveCenter(available.center());
    window->move(frame.topLeft());
}

} // namespace uilook
