#pragma once
// Binds one ClientDataSet to data-aware controls: re-emits its notifications, turns
// the first keystroke into edit state (autoEdit), and before a post has the controls
// write their pending text into the field. The writers are called directly, not
// through a signal, so a value a field refuses stops the post with its error.
#include <QObject>
#include <QPointer>

#include "ClientDataSet.h"

#include <functional>
#include <vector>

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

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
    // Has bound controls write pending text into their fields, then emits aboutToPost.
    // A writer's error propagates to the caller.
    void updateRecord();

    // A control's writer of its pending text; returns an id for removePendingTextWriter.
    int addPendingTextWriter(std::function<void()> writer);
    void removePendingTextWriter(int id);

signals:
    void dataChanged();
    void recordChanged(int fieldIndex);
    void stateChanged(DataSetState state);
    void cursorMoved();
    // The controls have written their pending text into their fields (before a post
    // or a move that posts).
    void aboutToPost();
    // setDataSet() bound another dataset (or the dataset went away).
    void dataSetReplaced();

private:
    void unbindDataSet();

    QPointer<ClientDataSet> m_dataSet;
    QList<QMetaObject::Connection> m_links;
    int m_dataSetWriter = 0;
    std::vector<std::pair<int, std::function<void()>>> m_writers;
    int m_nextWriterId = 1;
    bool m_autoEdit = true;
    bool m_enabled = true;
};
