/*
 * Ties the window classes to the shell in two independent ways: a compile-time table pairs each
 * window command with what it opens, and a list names the query dialogs to create at start-up. The
 * program's main function passes the list to start-up first and registers the table afterwards,
 * because registering goes through MainForm, which must exist by then.
 */
#include "QueryWindows.h"

#include "HelpChapters.h"
#include "TFrmch.h"
#include "TFrmchfl.h"
#include "TFrmchhzquery.h"
#include "TFrmhistoryquery.h"
#include "TFrmkh.h"
#include "TFrmkhhzquery.h"
#include "TFrmkp.h"
#include "TFrmxsdquery.h"
#include "TFrmywy.h"
#include "TFrmywyhzquery.h"
#include "TFrmywyquery.h"
#include "THelpWindow.h"
#include "TMainForm.h"
#include "WindowTable.h"

namespace {

// The five modalDialog rows use pointers that queryWindows also lists, so a dialog added here as
// such a row needs an entry there too. The childWindow rows have no start-up entry.
constexpr WindowTable quenbyWindows = {{
    childWindow<TFrmchfl, &Frmchfl>(WindowCommand::GoodsCategories),
    childWindow<TFrmch, &Frmch>(WindowCommand::Goods),
    childWindow<TFrmkh, &Frmkh>(WindowCommand::Customers),
    childWindow<TFrmywy, &Frmywy>(WindowCommand::Salespersons),
    childWindow<TFrmkp, &Frmkp>(WindowCommand::Invoice),
    modalDialog<TFrmxsdquery, &Frmxsdquery>(WindowCommand::SalesList),
    modalDialog<TFrmkhhzquery, &Frmkhhzquery>(WindowCommand::CustomerSummary),
    modalDialog<TFrmchhzquery, &Frmchhzquery>(WindowCommand::GoodsSummary),
    modalDialog<TFrmywyhzquery, &Frmywyhzquery>(WindowCommand::SalespersonSummary),
    modalDialog<TFrmhistoryquery, &Frmhistoryquery>(WindowCommand::History),
    otherCommand(WindowCommand::Help, [] { THelpWindow::showChapter(HelpChapters::Contents, MainForm); }),
}};
static_assert(coversEveryCommandOnce(quenbyWindows), "every window command needs exactly one row");

} // namespace

QList<Startup::StartupForm> queryWindows()
{
    // Frmywyquery is created here although no window command opens it.
    return {
        startupWindow<TFrmywyquery, &Frmywyquery>("Frmywyquery"),
        startupWindow<TFrmxsdquery, &Frmxsdquery>("Frmxsdquery"),
        startupWindow<TFrmkhhzquery, &Frmkhhzquery>("Frmkhhzquery"),
        startupWindow<TFrmchhzquery, &Frmchhzquery>("Frmchhzquery"),
        startupWindow<TFrmywyhzquery, &Frmywyhzquery>("Frmywyhzquery"),
        startupWindow<TFrmhistoryquery, &Frmhistoryquery>("Frmhistoryquery"),
    };
}

void connectWindowCommands()
{
    MainForm->registerWindows(quenbyWindows);
}
