#pragma once
// Binds one ClientDataSet to data-aware controls: re-emits its notifications, turns
// the first keystroke into edit state (autoEdit), and before a post asks the
// controls to write their pending text into the field (aboutToPost).
#include <QObject>
#include <QPointer>

#include "ClientDataSet.h"

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);

    ClientDataSet *dataSet() const { return m_dataSet; }
    void setDataSet(ClientDataSet *dataSet);
    bool autoEdit() const { return m_autoEdit; }
    void setAutoEdit(bool on) { m_autoEdit = on; }
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    DataSetState state() const;

    // Controls call this when the operator starts typing: with autoEdit on and the
    // dataset in browse state, the dataset goes into edit state. Returns whether the
    // dataset now accepts values (edit or insert state).
    bool edit();
    // Asks bound controls to write pending text into their fields (emits aboutToPost).
    void updateRecord();

signals:
    void dataChanged();
    void recordChanged(int fieldIndex);
    void stateChanged(DataSetState state);
    void cursorMoved();
    // Controls write their pending text into their fields now (before a post or a
    // move that posts).
    void aboutToPost();
    // setDataSet() bound another dataset (or the dataset went away).
    void dataSetReplaced();

private:
    QPointer<ClientDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_links;
    bool m_autoEdit = true;
    bool m_enabled = true;
};
