#pragma once
// The cells of fetched rows, written one after another into large blocks that live as
// long as their store: a fetched row costs its bytes and no allocation of its own.
// Rows keep borrowing these bytes until they are changed; a change makes new bytes
// the row owns, so what lies here is never written again.
#include "PackedRow.h"

#include <memory>
#include <vector>

class RowSlabs {
public:
    RowSlabs() = default;
    RowSlabs(const RowSlabs &) = delete;
    RowSlabs &operator=(const RowSlabs &) = delete;

    // Copies one row's encoded cells in; the row borrows them.
    PackedRow add(QByteArrayView cells);
    // Heap bytes held: every block whole, with the allocator's per-block overhead.
    quint64 allocatedBytes(quint64 blockOverhead) const;

private:
    void newBlock(std::size_t atLeast);

    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_at = nullptr; // next free byte of the last block
    char *m_end = nullptr;
    std::size_t m_nextBlock = 4096; // grows to a limit so that small sets stay small
    quint64 m_held = 0;             // bytes in all blocks
};
