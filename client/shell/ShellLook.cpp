#include "ShellLook.h"

#include "PasswordCharStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace ShellLook {

QFont songTi(int pointSize)
{
    QFont font;
    // Qt tries the families in order; the later ones are the CJK fonts Linux installs.
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")});
    font.setPointSize(pointSize);
    return font;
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
    palette.setColor(QPalette::Base, color); // every colour group, so disabled boxes too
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

QString menuStyleSheet()
{
    const QPalette p = QApplication::palette();
    const QString face = p.color(QPalette::Button).name();
    const QString highlight = p.color(QPalette::Highlight).name();
    const QString menuText = p.color(QPalette::WindowText).name();
    const QString inactiveCaption = p.color(QPalette::Disabled, QPalette::WindowText).name();
    // Flat fills only (no gradients); the icon column is 24 pixels wide.
    return QStringLiteral(
               "QMenuBar { background: %1; }"
               "QMenuBar::item { padding: 3px 8px; background: transparent; border: 1px solid transparent; }"
               "QMenuBar::item:selected, QMenuBar::item:pressed { background: %2; border: 1px solid %2; color: %3; }"
               "QMenu { background: %1; border: 1px solid %4; }"
               "QMenu::item { padding: 3px 20px 3px 4px; border: 1px solid transparent; color: %3; }"
               "QMenu::item:selected { background: %2; border: 1px solid %2; color: %3; }"
               "QMenu::item:checked { background: %2; }"
               "QMenu::item:disabled { color: %4; }"
               "QMenu::icon { width: 24px; padding-left: 2px; }"
               "QMenu::separator { height: 1px; background: %4; margin: 3px 2px; }")
        .arg(face, highlight, menuText, inactiveCaption);
}

Qt::WindowFlags fixedDialogFlags()
{
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

void maskWithAsterisks(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    edit->setStyle(new PasswordCharStyle(QLatin1Char('*'), edit));
}

void fixAndCentre(QWidget *window, int clientWidth, int clientHeight)
{
    window->setFixedSize(clientWidth, clientHeight);
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(0, 0), QSize(clientWidth, clientHeight));
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace ShellLook
