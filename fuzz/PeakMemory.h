#pragma once
// Heap bytes held at the peak of a piece of work, through the address sanitizer's
// allocation hooks: a decoder's memory must stay a small multiple of its input.
#include <sanitizer/allocator_interface.h>

#include <atomic>
#include <cstddef>

namespace fuzz {

// What a decoder may hold at its peak for an input of `size` bytes: a fixed part for
// its own state (a list makes room for up to 1024 of the values its header announces,
// 32 KiB, before they are read; input cut short leaves such room unused) and a small
// multiple of the input (a one-byte cell becomes a QVariant).
inline std::size_t memoryAllowed(std::size_t size)
{
    return 1024 * 1024 + 128 * size;
}

class PeakMemory {
public:
    // Starts counting from zero at the current heap.
    PeakMemory()
    {
        static const bool installed = [] {
            __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);
            return true;
        }();
        (void)installed;
        s_current = 0;
        s_peak = 0;
        s_counting = true;
    }
    ~PeakMemory() { s_counting = false; }
    std::size_t peak() const { return s_peak; }

private:
    static void onMalloc(const volatile void *, std::size_t size)
    {
        if (!s_counting)
            return;
        s_current += std::ptrdiff_t(size);
        if (s_current > std::ptrdiff_t(s_peak))
            s_peak = std::size_t(s_current);
    }
    static void onFree(const volatile void *pointer)
    {
        if (s_counting && pointer)
            s_current -= std::ptrdiff_t(__sanitizer_get_allocated_size(const_cast<const void *>(pointer)));
    }

    static inline std::ptrdiff_t s_current = 0;
    static inline std::size_t s_peak = 0;
    static inline bool s_counting = false;
};

} // namespace fuzz
