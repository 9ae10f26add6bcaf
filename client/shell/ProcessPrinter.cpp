#include "ProcessPrinter.h"

#include <QCoreApplication>
#include <QPrinter>

namespace {
QPrinter *g_printer = nullptr;

void releasePrinter()
{
    delete g_printer;
    g_printer = nullptr;
}
} // namespace

QPrinter &processPrinter()
{
    // Made on first use (looking up printers can take a moment) and released while
    // the application object still exists.
    if (!g_printer) {
        g_printer = new QPrinter;
        qAddPostRoutine(releasePrinter);
    }
    return *g_printer;
}
