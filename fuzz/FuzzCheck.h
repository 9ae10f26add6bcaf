#pragma once
// What the fuzz targets share: a failed expectation ends the run with a message, so
// libFuzzer keeps the input that showed it.
#include <QByteArray>
#include <QByteArrayView>

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void fail(const char *what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void expect(bool holds, const char *what)
{
    if (!holds)
        fail(what);
}

// A measured amount against its limit, both printed when it is over.
inline void expectAtMost(std::size_t measured, std::size_t limit, const char *what)
{
    if (measured > limit) {
        std::fprintf(stderr, "fuzz check failed: %s (%zu, at most %zu)\n", what, measured, limit);
        std::abort();
    }
}

// The input as a QByteArray that does not copy it (libFuzzer owns the bytes).
inline QByteArray bytes(const unsigned char *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}

} // namespace fuzz
