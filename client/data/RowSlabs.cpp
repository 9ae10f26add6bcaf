#include "RowSlabs.h"

#include <algorithm>

namespace {
// Below glibc's default mmap threshold, so blocks come from the heap proper and a
// block costs no page rounding.
constexpr std::size_t kLargestBlock = 120 * 1024;
} // namespace

PackedRow RowSlabs::add(QByteArrayView cells)
{
    const quint32 size = quint32(cells.size());
    const std::size_t need = PackedRow::encodedSize(size);
    // A row starts at an even address: a PackedRow marks borrowed bytes in the low bit.
    if (m_at && (reinterpret_cast<quintptr>(m_at) & 1))
        ++m_at;
    if (!m_at || std::size_t(m_end - m_at) < need)
        newBlock(need);
    char *row = m_at;
    PackedRow::writeEncoded(row, cells.data(), size);
    m_at += need;
    return PackedRow::borrowing(row);
}

void RowSlabs::newBlock(std::size_t atLeast)
{
    const std::size_t size = std::max(m_nextBlock, atLeast);
    m_blocks.emplace_back(new char[size]); // aligned, so its first row starts even
    m_at = m_blocks.back().get();
    m_end = m_at + size;
    m_held += size;
    m_nextBlock = std::min(m_nextBlock * 2, kLargestBlock);
}

quint64 RowSlabs::allocatedBytes(quint64 blockOverhead) const
{
    return m_held + m_blocks.size() * blockOverhead
           + (m_blocks.capacity() ? m_blocks.capacity() * sizeof(m_blocks[0]) + blockOverhead : 0);
}
