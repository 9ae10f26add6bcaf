/*
 * Stands between one dataset and its controls, passing signals one way and pending text the other.
 * setDataSet() connects the dataset's signals and registers a writer with it; when the dataset
 * calls that writer, updateRecord() runs the controls' own writers. Both paths test m_enabled at
 * the moment of the call, so switching it needs no new connections.
 */
#include "DataSource.h"

DataSource::DataSource(QObject *parent) : QObject(parent) {}

// The dataset may outlive this object, and the writer registered with it captures this, so it has
// to be withdrawn here.
DataSource::~DataSource()
{
    unbindDataSet();
}

void DataSource::unbindDataSet()
{
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    if (m_dataSet && m_dataSetWriter)
        m_dataSet->removePendingTextWriter(m_dataSetWriter);
    m_dataSetWriter = 0;
}

void DataSource::setDataSet(ClientDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    unbindDataSet();
    m_dataSet = dataSet;
    if (dataSet) {
        m_dataSetWriter = dataSet->addPendingTextWriter([this] {
            if (m_enabled)
                updateRecord();
        });
        m_links << connect(dataSet, &ClientDataSet::dataSetChanged, this, [this] { if (m_enabled) emit dataChanged(); })
                << connect(dataSet, &ClientDataSet::recordChanged, this, [this](int f) { if (m_enabled) emit recordChanged(f); })
                << connect(dataSet, &ClientDataSet::stateChanged, this, [this](DataSetState s) { if (m_enabled) emit stateChanged(s); })
                << connect(dataSet, &ClientDataSet::cursorMoved, this, [this] { if (m_enabled) emit cursorMoved(); })
                << connect(dataSet, &QObject::destroyed, this, [this] {
                       // The QPointer m_dataSet is already null at this point, so only the
                       // bookkeeping is left to reset; 0 means no writer is registered.
                       m_links.clear();
                       m_dataSetWriter = 0;
                       emit dataSetReplaced();
                   });
    }
    emit dataSetReplaced();
    emit dataChanged();
}

void DataSource::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    // Goes out when switching off too, past the m_enabled test, so controls hear of both changes.
    emit dataChanged();
}

DataSetState DataSource::state() const
{
    return m_dataSet ? m_dataSet->state() : DataSetState::Inactive;
}

bool DataSource::edit()
{
    if (!m_dataSet)
        return false;
    // Only browse state is moved to edit; an inactive dataset stays as it is and the result is
    // false.
    if (m_autoEdit && m_dataSet->state() == DataSetState::Browse)
        m_dataSet->edit();
    const DataSetState s = m_dataSet->state();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

void DataSource::updateRecord()
{
    const auto writers = m_writers; // a writer may unbind its control
    for (const auto &writer : writers)
        writer.second();
    // Not reached when a writer throws.
    emit aboutToPost();
}

int DataSource::addPendingTextWriter(std::function<void()> writer)
{
    const int id = m_nextWriterId++;
    m_writers.emplace_back(id, std::move(writer));
    return id;
}

void DataSource::removePendingTextWriter(int id)
{
    std::erase_if(m_writers, [id](const auto &writer) { return writer.first == id; });
}
