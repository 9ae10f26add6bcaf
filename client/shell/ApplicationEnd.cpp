#include "ApplicationEnd.h"

#include <QCoreApplication>

namespace ApplicationEnd {
namespace {
bool g_ending = false;
std::function<void()> &handler()
{
    static std::function<void()> h;
    return h;
}
} // namespace

void endApplication()
{
    g_ending = true;
    if (handler()) {
        handler()();
        return;
    }
    // exit(), not quit(): quit() asks the windows to close first, and the main window
    // would put its exit question.
    QCoreApplication::exit(0);
}

bool ending()
{
    return g_ending;
}

void setHandler(std::function<void()> h)
{
    handler() = std::move(h);
}

void reset()
{
    g_ending = false;
}

} // namespace ApplicationEnd
