#pragma once
// A small, fixed pseudo-random sequence (SplitMix64), so demo data is the same for a
// given seed on every platform and standard library.
#include <QtGlobal>

class DemoRandom {
public:
    explicit DemoRandom(quint64 seed) : m_state(seed) {}

    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    qint64 between(qint64 low, qint64 high) { return low + qint64(next() % quint64(high - low + 1)); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    template <typename List> const auto &pick(const List &list) { return list.at(between(0, list.size() - 1)); }

private:
    quint64 m_state;
};
