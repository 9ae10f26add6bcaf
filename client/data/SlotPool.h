#pragma once
// Objects a fetch creates by the hundred thousand (records, their line sets) live in
// chunks their store owns instead of one heap block each, which would cost the
// allocator's bookkeeping per object. SlotPtr<T> owns one T either way: on the heap
// (one made on its own, such as a new record) or in a pool's slot, whose memory goes
// with the pool. Addresses never move: cursors, views and bookmarks hold plain
// pointers while records are inserted and removed around them.
#include <QtGlobal>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

template <typename T>
class SlotPtr {
public:
    SlotPtr() noexcept = default;
    SlotPtr(std::nullptr_t) noexcept {}
    SlotPtr(std::unique_ptr<T> &&owned) noexcept : m_bits(reinterpret_cast<quintptr>(owned.release())) {}
    SlotPtr(SlotPtr &&other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    SlotPtr &operator=(SlotPtr &&other) noexcept
    {
        if (this != &other) {
            reset();
            m_bits = std::exchange(other.m_bits, 0);
        }
        return *this;
    }
    SlotPtr &operator=(std::unique_ptr<T> &&owned) noexcept
    {
        reset();
        m_bits = reinterpret_cast<quintptr>(owned.release());
        return *this;
    }
    SlotPtr &operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }
    ~SlotPtr() { reset(); }

    // Takes ownership of an object constructed in a pool's slot.
    static SlotPtr inSlot(T *object) noexcept
    {
        static_assert(alignof(T) >= 2, "the lowest address bit marks a pool slot");
        SlotPtr p;
        p.m_bits = reinterpret_cast<quintptr>(object) | kSlot;
        return p;
    }

    T *get() const noexcept { return reinterpret_cast<T *>(m_bits & ~kSlot); }
    T *operator->() const noexcept { return get(); }
    T &operator*() const noexcept { return *get(); }
    explicit operator bool() const noexcept { return m_bits != 0; }
    bool inPool() const noexcept { return (m_bits & kSlot) != 0; }

    void reset() noexcept
    {
        if (!m_bits)
            return;
        T *object = get();
        const bool slot = inPool();
        m_bits = 0;
        if (slot)
            object->~T(); // the slot stays with the pool until the pool goes
        else
            delete object;
    }

private:
    static constexpr quintptr kSlot = 1;
    quintptr m_bits = 0;
};

// Hands out slots in chunks that grow to kMaxChunk objects. Slots are never reused:
// removals are rare (an applied deletion, a cancelled insert) and the pool goes with
// its store at the next fetch. Every SlotPtr into the pool must be gone before it.
template <typename T>
class SlotPool {
public:
    SlotPool() = default;
    SlotPool(const SlotPool &) = delete;
    SlotPool &operator=(const SlotPool &) = delete;

    template <typename... Args>
    SlotPtr<T> make(Args &&...args)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (m_used == m_chunkSize)
            grow();
        void *slot = m_chunks.back().get() + m_used * sizeof(T);
        T *object = new (slot) T(std::forward<Args>(args)...);
        ++m_used;
        return SlotPtr<T>::inSlot(object);
    }

    // Heap bytes held: every chunk (used or not), with the allocator's per-block
    // overhead, and the chunk list.
    quint64 allocatedBytes(quint64 blockOverhead) const
    {
        return m_slots * sizeof(T) + m_chunks.size() * blockOverhead
               + (m_chunks.capacity() ? m_chunks.capacity() * sizeof(m_chunks[0]) + blockOverhead : 0);
    }

private:
    static constexpr std::size_t kFirstChunk = 16;
    static constexpr std::size_t kMaxChunk = 4096;

    void grow()
    {
        const std::size_t size = m_chunks.empty() ? kFirstChunk : std::min(m_chunkSize * 2, kMaxChunk);
        m_chunks.emplace_back(new std::byte[size * sizeof(T)]);
        m_chunkSize = size;
        m_used = 0;
        m_slots += size;
    }

    std::vector<std::unique_ptr<std::byte[]>> m_chunks;
    std::size_t m_chunkSize = 0; // slots in the last chunk
    std::size_t m_used = 0;      // of those, handed out
    quint64 m_slots = 0;         // in all chunks
};
