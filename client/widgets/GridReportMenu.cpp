/*
 * Puts the export and print actions on a grid and carries them out. Each action, when triggered,
 * goes through runCommand to exportCsv or print, and both start from reportOf, which joins the
 * window's description with the grid's current rows. The actions are found again later by their
 * object names.
 */
#include "GridReportMenu.h"

#include "CommandGuard.h"
#include "DBGrid.h"
#include "DataSetTableModel.h"
#include "DataSource.h"
#include "GridExport.h"
#include "GridRows.h"

#include <QAction>

namespace {
const char *const kExportName = "exportCsvAction";
const char *const kPrintName = "printAction";

// Gives null when install has not been called for this grid.
QAction *findAction(const DBGrid *grid, const char *name)
{
    for (QAction *action : grid->actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    return nullptr;
}
} // namespace

void GridReportMenu::install(DBGrid *grid, Describe describe)
{
    auto *exportCsvAction = new QAction(QStringLiteral("导出CSV文件..."), grid);
    exportCsvAction->setObjectName(QLatin1String(kExportName));
    auto *printReport = new QAction(QStringLiteral("打印..."), grid);
    printReport->setObjectName(QLatin1String(kPrintName));
    grid->addAction(exportCsvAction);
    grid->addAction(printReport);
    // With this policy Qt builds the context menu from the grid's own action list, so adding the
    // actions above is enough.
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The grid is the connection's context, so the connection ends with it; describe is copied
    // into the callback because the parameter is gone by then.
    QObject::connect(exportCsvAction, &QAction::triggered, grid,
                     [grid, describe] { runCommand(grid->window(), [&] { exportCsv(grid, describe); }); });
    QObject::connect(printReport, &QAction::triggered, grid,
                     [grid, describe] { runCommand(grid->window(), [&] { print(grid, describe); }); });
}

QAction *GridReportMenu::exportAction(const DBGrid *grid)
{
    return findAction(grid, kExportName);
}

QAction *GridReportMenu::printAction(const DBGrid *grid)
{
    return findAction(grid, kPrintName);
}

GridReport GridReportMenu::reportOf(const DBGrid *grid, const Describe &describe)
{
    GridReport report = describe ? describe() : GridReport{};
    // Set after describe() has run, so a model filled in there is replaced by the grid's.
    report.model = grid->model();
    auto rows = std::make_shared<GridRows>(*grid);
    // Rows that are not streamed are dropped, which leaves report.rows null and sends export and
    // print to the model.
    if (rows->streamed())
        report.rows = std::move(rows);
    return report;
}

void GridReportMenu::exportCsv(DBGrid *grid, const Describe &describe)
{
    const GridReport report = reportOf(grid, describe);
    const QString path = GridExport::chooseCsvPath(grid->window(), report.title + QStringLiteral(".csv"));
    if (path.isEmpty())
        return;
    if (report.rows)
        GridExport::writeCsv(*report.rows, path);
    else
        GridExport::writeCsv(*report.model, path);
}

void GridReportMenu::print(DBGrid *grid, const Describe &describe)
{
    GridPrint::preview(reportOf(grid, describe), grid->window());
}
