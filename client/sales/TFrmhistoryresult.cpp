/*
 * Shows the change history in a window that owns its dataset and data source. makeRows() creates
 * both, the private constructor passes the source to the base class and adopts the pair, and
 * query() reopens the set with a new statement. showHistory() is the way in: it gets the single
 * window, runs the query and cleans up after a failure.
 */
#include "TFrmhistoryresult.h"

#include "ClientDataSet.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "OpenChildForm.h"
#include "RowShading.h"
#include "Tdm.h"

TFrmhistoryresult *Frmhistoryresult = nullptr;

namespace {
QList<DBGridColumn> historyColumns()
{
    QList<DBGridColumn> list;
    for (const HistoryQuery::Column &c : HistoryQuery::columns()) {
        DBGridColumn column;
        column.fieldName = QString::fromLatin1(c.field);
        column.title = QString::fromUtf8(c.title);
        // Values and times whole; the short codes narrower.
        const bool wide = column.fieldName == QLatin1String("before") || column.fieldName == QLatin1String("after");
        // before and after get 160, at gets 130, the rest 90.
        column.width = wide ? 160 : column.fieldName == QLatin1String("at") ? 130 : 90;
        column.readOnly = true;
        list.append(column);
    }
    return list;
}
} // namespace

TFrmhistoryresult::Rows TFrmhistoryresult::makeRows()
{
    auto *set = new ClientDataSet;
    set->setObjectName(QStringLiteral("ClientDataSethistory"));
    set->setProviderName(HistoryQuery::provider());
    set->setRemoteServer(dm->SocketConnection1);
    auto *source = new DataSource;
    source->setObjectName(QStringLiteral("DataSourcehistory"));
    source->setDataSet(set);
    return {set, source};
}

// Delegates, because the base class needs the data source in its constructor, before a member of
// this class could be set.
TFrmhistoryresult::TFrmhistoryresult(QWidget *owner)
    : TFrmhistoryresult(owner, makeRows())
{
}

TFrmhistoryresult::TFrmhistoryresult(QWidget *owner, Rows rows)
    : QueryResultWindow(owner, Setup{QStringLiteral("Frmhistoryresult"), QStringLiteral("修改记录"), QSize(640, 386),
                                     rows.source, historyColumns(), QColor(182, 180, 203), QColor(), false})
    , m_rows(rows.set)
{
    // The window owns its rows; children go in the order they came, so the source,
    // which listens to the set, goes before it.
    rows.source->setParent(this);
    rows.set->setParent(this);
    RowShading::install(DBGrid1);
}

void TFrmhistoryresult::query(const HistoryQuery::Conditions &conditions)
{
    HistoryQuery::select(conditions).reopen(*m_rows);
    setConditions(HistoryQuery::describe(conditions));
}

TFrmhistoryresult *TFrmhistoryresult::showHistory(const HistoryQuery::Conditions &conditions, QWidget *owner)
{
    // Asked before OpenChildForm, after which a window exists in either case. It decides whether a
    // failed query closes the window: one that was already open stays.
    const bool wasOpen = Frmhistoryresult != nullptr;
    TFrmhistoryresult *window = OpenChildForm(Frmhistoryresult, owner);
    try {
        window->query(conditions);
    } catch (...) {
        if (!wasOpen)
            window->closeWindow();
        throw;
    }
    return window;
}
