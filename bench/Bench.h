#pragma once
// A tiny benchmark registry: each benchmark registers itself by name and prints,
// as its last line, "RESULT <name> ratio=<x> budget=<y>".
#include <QString>
#include <functional>
#include <vector>

namespace bench {
struct Benchmark {
    const char *name;
    std::function<int()> run; // returns 0 when it ran to the end
};
std::vector<Benchmark> &registry();
struct Registrar {
    Registrar(const char *name, std::function<int()> run) { registry().push_back({name, std::move(run)}); }
};
// Prints the RESULT line.
void result(const char *name, double ratio, double budget);
// Wall-clock seconds of fn, best of `repeats` runs.
double bestSeconds(int repeats, const std::function<void()> &fn);
// Scratch folder for this run's databases (removed at exit).
QString scratchDir();
// The value at fraction p (0.5: median, 0.99, 1: largest) of the measured values; 0
// when there are none.
double percentile(std::vector<double> values, double p);
} // namespace bench

#define BENCHMARK(ident, name) \
    static int ident(); \
    static bench::Registrar ident##_registrar(name, ident); \
    static int ident()
