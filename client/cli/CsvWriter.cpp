/*
 * Gathers rows as UTF-8 CSV text in memory and writes them to the FILE once more than 65536 bytes
 * wait, on flush() or on destruction.
 */
#include "CsvWriter.h"

QString CsvWriter::quoted(const QString &field)
{
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\r') && !field.contains(u'\n'))
        return field;
    QString out = field;
    // Quotes are doubled before the outer pair goes on: a"b becomes "a""b".
    out.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + out + u'"';
}

void CsvWriter::writeRow(const QStringList &fields)
{
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i)
            m_buffer.append(',');
        m_buffer.append(quoted(fields[i]).toUtf8());
    }
    m_buffer.append("\r\n");
    if (m_buffer.size() > (1 << 16))
        flush();
}

void CsvWriter::flush()
{
    if (!m_buffer.isEmpty())
        std::fwrite(m_buffer.constData(), 1, size_t(m_buffer.size()), m_out);
    m_buffer.clear();
    std::fflush(m_out);
}
