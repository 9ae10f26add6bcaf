/*
 * Connects a control's handlers to the signals of its DataSource and takes those connections down
 * again. bind first drops the previous link, then connects only the handlers that were supplied,
 * each wrapped by guarded. unbind is shared by bind and the destructor, so a control is never
 * linked to two sources through one link.
 */
#include "DataLink.h"

#include "CommandGuard.h"
#include "DataSource.h"

#include <QWidget>

DataLink::DataLink(QObject *control)
    : m_control(control)
{
}

DataLink::~DataLink()
{
    unbind();
}

template <typename... Args>
std::function<void(Args...)> DataLink::guarded(std::function<void(Args...)> handler) const
{
    // The wrapper copies the control pointer and the handler, so it does not depend on this
    // DataLink. A control that is not a widget, such as a table model, gives a null window.
    QObject *control = m_control;
    return [control, handler = std::move(handler)](Args... args) {
        auto *widget = qobject_cast<QWidget *>(control);
        runCommand(widget ? widget->window() : nullptr, [&] { handler(args...); });
    };
}

void DataLink::unbind()
{
    for (const auto &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    // A writer number of 0 means none was registered, and m_source is already null if the source
    // has been destroyed.
    if (m_source && m_writer)
        m_source->removePendingTextWriter(m_writer);
    m_writer = 0;
    m_source = nullptr;
}

void DataLink::bind(DataSource *source, Follow follow)
{
    unbind();
    m_source = source;
    if (!source)
        return;
    if (follow.changed) {
        const auto changed = guarded(follow.changed);
        m_connections << QObject::connect(source, &DataSource::dataChanged, m_control, changed)
                      << QObject::connect(source, &DataSource::dataSetReplaced, m_control, changed)
                      << QObject::connect(source, &QObject::destroyed, m_control, changed);
    }
    if (follow.cursorMoved)
        m_connections << QObject::connect(source, &DataSource::cursorMoved, m_control, guarded(follow.cursorMoved));
    if (follow.recordChanged)
        m_connections << QObject::connect(source, &DataSource::recordChanged, m_control,
                                          guarded(follow.recordChanged));
    if (follow.stateChanged)
        m_connections << QObject::connect(source, &DataSource::stateChanged, m_control,
                                          guarded(follow.stateChanged));
    if (follow.writePendingText)
        m_writer = source->addPendingTextWriter(std::move(follow.writePendingText));
}
