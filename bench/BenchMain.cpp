/*
 * Runs the registered benchmarks from the command line and supplies the timing and reporting
 * helpers they share. Registrars in the benchmark sources fill the registry during static
 * initialisation, so the list is there when main starts. main checks the names it was given, then
 * runs the chosen entries in registry order, one after another in the same process. The exit code
 * is 0 when every chosen benchmark returned 0, 1 when some did not, and 2 for an unknown name.
 */
#include "Bench.h"

#include <QCoreApplication>
#ifdef SALE_BENCH_WIDGETS
#include <QApplication>
#endif
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench {
std::vector<Benchmark> &registry()
{
    // Built on first call, so a registrar in another source file can use it whatever order the
    // files' statics are initialised in.
    static std::vector<Benchmark> benchmarks;
    return benchmarks;
}

void result(const char *name, double ratio, double budget)
{
    std::printf("RESULT %s ratio=%.2f budget=%.2f\n", name, ratio, budget);
    std::fflush(stdout);
}

double bestSeconds(int repeats, const std::function<void()> &fn)
{
    // Larger than a real timing, so the first run replaces it; with `repeats` at 0 it is returned
    // unchanged.
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        fn();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// SALE_BENCH_SCRATCH names a folder kept between runs, so the generated
// databases are reused (handy under a profiler); otherwise a fresh temporary one.
QString scratchDir()
{
    static const QString kept = qEnvironmentVariable("SALE_BENCH_SCRATCH");
    if (!kept.isEmpty())
        return kept;
    static QTemporaryDir dir;
    return dir.path();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Adding 0.5 rounds to the nearest index: for ten values, p=0.5 gives 0.5*9+0.5=5, the sixth
    // smallest, and p=0.99 gives 9.41, cut to index 9.
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}
} // namespace bench

int main(int argc, char **argv)
{
#ifdef SALE_BENCH_WIDGETS
    // Window benchmarks run offscreen unless a platform is chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    // Names given: those benchmarks, in the order registered, in one run.
    std::vector<const char *> only(argv + 1, argv + argc);
    if (!only.empty() && (!std::strcmp(only[0], "--help") || !std::strcmp(only[0], "--list"))) {
        std::printf("usage: sale-bench [NAME...]\nbenchmarks:\n");
        for (const auto &b : bench::registry())
            std::printf("  %s\n", b.name);
        return 0;
    }
    const auto named = [&](const char *name) {
        return std::any_of(only.begin(), only.end(), [name](const char *n) { return !std::strcmp(n, name); });
    };
    // Every name is checked before anything runs, so a misspelt last name does not surface after
    // long measurements.
    for (const char *name : only) {
        if (std::none_of(bench::registry().begin(), bench::registry().end(),
                         [name](const bench::Benchmark &b) { return !std::strcmp(b.name, name); })) {
            std::fprintf(stderr, "sale-bench: no benchmark named %s\n", name);
            return 2;
        }
    }
    int failures = 0;
    for (const auto &b : bench::registry()) {
        if (!only.empty() && !named(b.name))
            continue;
        std::printf("== %s\n", b.name);
        std::fflush(stdout);
        // A failing benchmark is counted and the remaining ones still run.
        if (b.run() != 0)
            ++failures;
    }
    return failures ? 1 : 0;
}
