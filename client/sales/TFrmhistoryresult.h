#pragma once
// "修改记录": the recorded changes that a history query found, one row per changed
// field (time, operator, address, table, key, action, field, before, after), oldest
// first, with the usual grid menu to export and print them. It holds its rows in a
// dataset of its own, so no shared set changes. Opened by the history query dialog
// and by the invoice window's line-grid menu for the invoice on show; at most one
// exists, and a new query replaces what it shows.
#include "HistoryQuery.h"
#include "QueryResultWindow.h"

class ClientDataSet;
class DataSource;

class TFrmhistoryresult : public QueryResultWindow {
    Q_OBJECT
public:
    explicit TFrmhistoryresult(QWidget *owner = nullptr);

    // Opens (or brings forward) the window and shows the changes that meet the
    // conditions. A failed query raises AppError, and a window it opened goes again.
    static TFrmhistoryresult *showHistory(const HistoryQuery::Conditions &conditions, QWidget *owner);
    ClientDataSet *rows() const { return m_rows; }

private:
    struct Rows {
        ClientDataSet *set;
        DataSource *source;
    };
    static Rows makeRows();
    TFrmhistoryresult(QWidget *owner, Rows rows);
    void query(const HistoryQuery::Conditions &conditions);

    ClientDataSet *m_rows;
};

extern TFrmhistoryresult *Frmhistoryresult;
