#pragma once
// A data-aware control's link to its DataSource: the notifications the control
// follows and the writer of its pending text. Every notification runs through the
// command guard, so a failure in a control's own handler is reported like any failed
// command and never crosses the signal. The writer is called directly by the
// DataSource before a post, so its error stops the post.
//
//     m_link.bind(source, {
//         .changed = [this] { showFieldValue(); },
//         .writePendingText = [this] { updateRecord(); },
//     });
//
// Rebinding, unbinding or destroying the link drops every connection and the writer.
#include "DataSource.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>

#include <functional>

class QObject;

class DataLink {
public:
    struct Follow {
        // Records refetched or reordered, the dataset replaced, the source gone.
        std::function<void()> changed;
        std::function<void()> cursorMoved;
        std::function<void(int fieldIndex)> recordChanged;
        std::function<void(DataSetState state)> stateChanged;
        std::function<void()> writePendingText;
    };

    // `control` is the control (or model) the connections belong to; its window shows
    // the report of a failed handler.
    explicit DataLink(QObject *control);
    ~DataLink();
    DataLink(const DataLink &) = delete;
    DataLink &operator=(const DataLink &) = delete;

    void bind(DataSource *source, Follow follow);
    void unbind();
    DataSource *source() const { return m_source; }

private:
    template <typename... Args>
    std::function<void(Args...)> guarded(std::function<void(Args...)> handler) const;

    QObject *m_control;
    QPointer<DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    int m_writer = 0;
};
