#include "EditorLook.h"

#include "ShellLook.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace EditorLook {

QFont windowFont()
{
    QFont font = ShellLook::songTi(9);
    font.setPixelSize(12);
    return font;
}

void applyWindowLook(QWidget *window)
{
    window->setFont(windowFont());
    ShellLook::setBackground(window, QApplication::palette().color(QPalette::Button));
}

} // namespace EditorLook
