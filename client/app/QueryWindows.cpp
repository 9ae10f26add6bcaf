#include "QueryWindows.h"

#include "TFrmch.h"
#include "TFrmchfl.h"
#include "TFrmkh.h"
#include "TFrmkp.h"
#include "TFrmywy.h"
#include "TFrmywyquery.h"
#include "TMainForm.h"
#include "WindowTable.h"

namespace {

constexpr WindowTable quenbyWindows = {{
    childWindow<TFrmchfl, &Frmchfl>(WindowCommand::GoodsCategories),
    childWindow<TFrmch, &Frmch>(WindowCommand::Goods),
    childWindow<TFrmkh, &Frmkh>(WindowCommand::Customers),
    childWindow<TFrmywy, &Frmywy>(WindowCommand::Salespersons),
    childWindow<TFrmkp, &Frmkp>(WindowCommand::Invoice),
    notBuiltYet(WindowCommand::SalesList),
    notBuiltYet(WindowCommand::CustomerSummary),
}};
static_assert(coversEveryCommandOnce(quenbyWindows), "every window command needs exactly one row");

} // namespace

QList<Startup::StartupForm> queryWindows()
{
    return {
        startupWindow<TFrmywyquery, &Frmywyquery>("Frmywyquery"),
    };
}

void connectWindowCommands()
{
    MainForm->registerWindows(quenbyWindows);
}
