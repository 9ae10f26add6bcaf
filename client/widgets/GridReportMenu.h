#pragma once
// The context menu that takes a grid's rows out of the program: "导出CSV文件..."
// writes them to a CSV file the operator chooses, "打印..." opens the print preview
// (printing, PDF output included). The window says what the report holds (title,
// conditions, totals) through `describe`, asked each time so it is current.
#include "GridPrint.h"

#include <functional>

class DBGrid;
class QAction;

class GridReportMenu {
public:
    using Describe = std::function<GridReport()>;

    // Adds both actions to the grid's context menu.
    static void install(DBGrid *grid, Describe describe);
    static QAction *exportAction(const DBGrid *grid);
    static QAction *printAction(const DBGrid *grid);

    // What the actions do, for the given grid: the report with the grid's model
    // filled in, and for a grid fetched in packets the rows of its whole result.
    static GridReport reportOf(const DBGrid *grid, const Describe &describe);
    static void exportCsv(DBGrid *grid, const Describe &describe);
    static void print(DBGrid *grid, const Describe &describe);
};
