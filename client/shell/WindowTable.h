#pragma once
// The windows the main window's commands open: one row per command, registered with
// TMainForm::registerWindows. The table is checked when it is compiled: every command
// has exactly one row, and a row names its window class and global reference, so a
// window whose header or library is missing is a build error, never a menu item that
// silently does nothing.
//
// Quenby's table is in client/app/QueryWindows.cpp. To plug in a new window, include
// its header there and replace the command's row:
//
//     #include "TFrmkp.h"
//     ...
//     childWindow<TFrmkp, &Frmkp>(WindowCommand::Invoice),         // MDI child (OpenChildForm)
//     modalDialog<TFrmxsdquery, &Frmxsdquery>(WindowCommand::SalesList), // created at start-up, shown modally
//
// and, for a dialog created at start-up, add it to the start-up list with
// startupWindow<TFrmxsdquery, &Frmxsdquery>("Frmxsdquery"). A command whose window is
// not built yet has the row notBuiltYet(command): its item says "未完成".
#include "OpenChildForm.h"
#include "Startup.h"
#include "TMainForm.h"

#include <array>
#include <cstddef>

// The commands of the main window that open windows (the navigation labels run them
// through their menu items).
enum class WindowCommand : int {
    GoodsCategories, // N6 存货分类档案
    Goods,           // N3 存货档案
    Customers,       // N4 客户档案
    Salespersons,    // N5 业务员档案
    Invoice,         // N8 销售开票
    SalesList,       // N10 销售单列表
    CustomerSummary, // N11 客户销量汇总表
    GoodsSummary,    // N13 存货销量汇总表
    SalespersonSummary, // N12 业务员销量汇总表
    History,         // N16 修改记录
    Help,            // N14 帮助
};
inline constexpr std::size_t WindowCommandCount = 11;

struct WindowRow {
    WindowCommand command;
    void (*open)(); // nullptr: the window is not built yet
};
using WindowTable = std::array<WindowRow, WindowCommandCount>;

// True when each command has exactly one row. A table with a row left out fails it:
// the missing row is value-initialised and repeats the first command.
constexpr bool coversEveryCommandOnce(const WindowTable &table)
{
    std::array<int, WindowCommandCount> seen{};
    for (const WindowRow &row : table) {
        const auto index = static_cast<std::size_t>(row.command);
        if (index >= WindowCommandCount || ++seen[index] != 1)
            return false;
    }
    return true;
}

// An MDI child opened (or brought forward) by OpenChildForm, owned by the main window.
template <class Window, Window **Reference>
constexpr WindowRow childWindow(WindowCommand command)
{
    return {command, [] { OpenChildForm(*Reference, MainForm); }};
}

// A dialog created at start-up and shown modally by its command.
template <class Dialog, Dialog **Reference>
constexpr WindowRow modalDialog(WindowCommand command)
{
    return {command, [] {
                if (*Reference)
                    (*Reference)->exec();
            }};
}

// Any other opening: a plain function.
constexpr WindowRow otherCommand(WindowCommand command, void (*open)())
{
    return {command, open};
}

constexpr WindowRow notBuiltYet(WindowCommand command)
{
    return {command, nullptr};
}

// A window created at start-up, owned by the main window, for Startup's list.
template <class Window, Window **Reference>
Startup::StartupForm startupWindow(const char *name)
{
    return {QString::fromLatin1(name), [] { *Reference = new Window(MainForm); }};
}

static_assert(WindowCommandCount == 11, "TMainForm::registerWindows takes one row per command");
