// Writes the fuzz targets' seed inputs (FuzzCorpus.h) to DIR/<target>/<name>:
//   make_fuzz_corpus fuzz/corpus
#include "FuzzCorpus.h"

#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    // Wrong usage exits with 2, a failure to create or write with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    const auto seeds = fuzzcorpus::allSeeds();
    for (auto target = seeds.constBegin(); target != seeds.constEnd(); ++target) {
        // mkpath also creates missing parents, the root included, and succeeds when the directory
        // already exists.
        if (!root.mkpath(target.key())) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(root.filePath(target.key())));
            return 1;
        }
        for (auto seed = target->constBegin(); seed != target->constEnd(); ++seed) {
            QFile file(root.filePath(target.key() + u'/' + seed.key()));
            // Truncating keeps the tail of a longer old seed from surviving. A short write counts
            // as a failure too. Files whose seed no longer exists are left alone.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(seed.value()) != seed.value().size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        }
    }
    return 0;
}
