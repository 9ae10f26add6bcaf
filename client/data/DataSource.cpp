#include "DataSource.h"

DataSource::DataSource(QObject *parent) : QObject(parent) {}

void DataSource::setDataSet(ClientDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    for (const auto &link : std::as_const(m_links))
        disconnect(link);
    m_links.clear();
    m_dataSet = dataSet;
    if (dataSet) {
        m_links << connect(dataSet, &ClientDataSet::dataSetChanged, this, [this] { if (m_enabled) emit dataChanged(); })
                << connect(dataSet, &ClientDataSet::recordChanged, this, [this](int f) { if (m_enabled) emit recordChanged(f); })
                << connect(dataSet, &ClientDataSet::stateChanged, this, [this](DataSetState s) { if (m_enabled) emit stateChanged(s); })
                << connect(dataSet, &ClientDataSet::cursorMoved, this, [this] { if (m_enabled) emit cursorMoved(); })
                << connect(dataSet, &ClientDataSet::updateRecordRequested, this, [this] { if (m_enabled) emit aboutToPost(); })
                << connect(dataSet, &QObject::destroyed, this, [this] { m_links.clear(); emit dataSetReplaced(); });
    }
    emit dataSetReplaced();
    emit dataChanged();
}

void DataSource::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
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
    if (m_autoEdit && m_dataSet->state() == DataSetState::Browse)
        m_dataSet->edit();
    const DataSetState s = m_dataSet->state();
    return s == DataSetState::Edit || s == DataSetState::Insert;
}

void DataSource::updateRecord()
{
    emit aboutToPost();
}
