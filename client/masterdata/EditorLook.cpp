/*
 * Gives a window the shared 12-pixel font and the button-face background.
 */
#include "EditorLook.h"

#include "WindowLook.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace EditorLook {

QFont windowFont()
{
    QFont font = WindowLook::songTi(9);
    // Replaces the point size given to songTi, fixing the height in pixels.
    font.setPixelSize(12);
    return font;
}

void applyWindowLook(QWidget *window)
{
    window->setFont(windowFont());
    WindowLook::setBackground(window, QApplication::palette().color(QPalette::Button));
}

} // namespace EditorLook
