/*
 * Turns the application's current palette into a style sheet text for menus, and gives line edits
 * their star masking.
 */
#include "ShellLook.h"

#include "PasswordCharStyle.h"

#include <QApplication>
#include <QLineEdit>
#include <QPalette>

namespace ShellLook {

QString menuStyleSheet()
{
    // The colours are read once and written into the text as names such as #rrggbb, so a later
    // palette change shows only after the sheet is built and applied again.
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

void maskWithAsterisks(QLineEdit *edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // The echo mode does the hiding and the style is given the character to draw.
    // QWidget::setStyle does not take ownership, and a new style is made for each box.
    edit->setStyle(new PasswordCharStyle(QLatin1Char('*'), edit));
}

} // namespace ShellLook
