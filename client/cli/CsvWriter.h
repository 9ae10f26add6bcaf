#pragma once
// RFC 4180 CSV: CRLF line ends; a field holding a comma, a quote, CR or LF is quoted
// with its quotes doubled.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>

class CsvWriter {
public:
    explicit CsvWriter(FILE *out) : m_out(out) {}
    ~CsvWriter() { flush(); }
    void writeRow(const QStringList &fields);
    void flush();
    static QString quoted(const QString &field);

private:
    FILE *m_out;
    QByteArray m_buffer;
};
