#include "core/utils/HeapTrim.h"

#include <QFile>
#include <QtTest>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Resident memory of this process in kB, or -1 where /proc is missing.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

class TstHeapTrim : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // What a catalogue reload leaves behind: many small blocks made on one thread, freed on
    // another, and their pages still resident until handed back.
    void releaseHandsFreedPagesBack()
    {
#if !defined(__GLIBC__)
        QSKIP("only glibc keeps freed pages that a trim can hand back");
#endif
        if (residentKb() < 0)
            QSKIP("no /proc on this system");
        std::vector<std::unique_ptr<char[]>> blocks;
        blocks.reserve(1000000);
        std::unique_ptr<char[]> stillUsed;
        std::thread maker([&] {
            for (int i = 0; i < 1000000; ++i) {
                blocks.emplace_back(new char[64]);
                std::memset(blocks.back().get(), 1, 64);
            }
            // Still in use above the freed ones, as the next catalogue is: the heap cannot
            // simply shrink from its end.
            stillUsed.reset(new char[64]);
        });
        maker.join();
        blocks.clear();
        const long before = residentKb();
        HeapTrim::release();
        const long after = residentKb();
        // About 80 MB were made; most of it must go.
        QVERIFY2(before - after > 40 * 1024, qPrintable(QStringLiteral("%1 kB → %2 kB").arg(before).arg(after)));
    }
};

QTEST_GUILESS_MAIN(TstHeapTrim)
#include "tst_heaptrim.moc"
