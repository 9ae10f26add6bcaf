#include "UiLook.h"

#include "WindowLook.h"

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

QColor consoleBackground()
{
    return QColor(167, 150, 233);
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

void fixAndCentre(QWidget *window)
{
    window->setFixedSize(window->size());
    // The frame as it stands, so a window already on screen keeps its border inside.
    WindowLook::centre(window, window->frameGeometry().size());
}

} // namespace uilook
