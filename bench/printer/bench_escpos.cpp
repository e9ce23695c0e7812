/*
 * Times EscPos::build on one fixed receipt at two widths, and EscPos::plain on the same receipt at
 * one. Each benchmark calls receipt() before its loop, so composing the lines is not part of the
 * measured time. The result of each call goes to DoNotOptimize, which keeps the compiler from
 * dropping the work.
 */
#include "core/printer/EscPos.h"
#include "core/printer/RLine.h"

#include <benchmark/benchmark.h>

namespace {

// A sale receipt of 40 lines as the till prints it: header, 10 products of which 3 carry a line
// discount, totals, payments, footer and cut, with Uzbek Cyrillic and typographic marks that go
// through substitution.
RLines receipt()
{
    RLines lines{
        RLine::textLine(QStringLiteral("“Baraka” do‘koni"), QStringLiteral("C"), true),
        RLine::textLine(QStringLiteral("Chilonzor filiali"), QStringLiteral("C")),
        RLine::textLine(QStringLiteral("+998 90 123 45 67"), QStringLiteral("C")),
        RLine::separatorLine(),
        RLine::pair(QStringLiteral("Chek"), QStringLiteral("LIN-1042 / 58311")),
        RLine::textLine(QStringLiteral("14.03.2025 18:42")),
        RLine::textLine(QStringLiteral("Mijoz: Ғайратов Ўткир")),
        RLine::textLine(QStringLiteral("Kassir: Dilnoza")),
        RLine::separatorLine(),
    };
    for (int i = 0; i < 10; ++i) {
        lines.append(RLine::textLine(i % 2 ? QStringLiteral("Сут «Ўзбекистон» 3,2% 1 л") : QStringLiteral("Non — bug‘doy unidan, 500 g")));
        lines.append(RLine::pair(QStringLiteral("  1,25 x 12.300"), QStringLiteral("15.375")));
        // True for i = 0, 4 and 8, which gives the three discounts. The total is 9 opening lines,
        // 10 × 2 + 3 = 23 product lines and 8 closing ones: 40.
        if (i % 4 == 0)
            lines.append(RLine::pair(QStringLiteral("  Chegirma"), QStringLiteral("-1.000")));
    }
    lines.append({
        RLine::separatorLine(),
        RLine::pair(QStringLiteral("Jami"), QStringLiteral("150.750 so‘m"), true, true),
        RLine::pair(QStringLiteral("Naqd"), QStringLiteral("150.750")),
        RLine::pair(QStringLiteral("Mijoz berdi"), QStringLiteral("200.000")),
        RLine::pair(QStringLiteral("Qaytim"), QStringLiteral("49.250"), true),
        RLine::separatorLine(),
        RLine::textLine(QStringLiteral("Xaridingiz uchun rahmat!"), QStringLiteral("C")),
        RLine::cutLine(),
    });
    return lines;
}

void BM_EscPosBuild(benchmark::State &state)
{
    const RLines lines = receipt();
    // Guards the figures against an edit of receipt() that changes the amount of work. After
    // SkipWithError the loop makes no passes, so bytes stays 0.
    if (lines.size() != 40)
        state.SkipWithError("the receipt must have 40 lines");
    const int width = int(state.range(0));
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray job = EscPos::build(lines, width);
        // Holds the size of the last job; the input does not change between passes.
        bytes = job.size();
        benchmark::DoNotOptimize(job.constData());
    }
    state.counters["lines"] = double(lines.size());
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_EscPosBuild)->Arg(58)->Arg(80);

void BM_EscPosPlain(benchmark::State &state)
{
    const RLines lines = receipt();
    for (auto _ : state)
        benchmark::DoNotOptimize(EscPos::plain(lines, 58));
}
BENCHMARK(BM_EscPosPlain);

} // namespace

// Supplies main without a Qt application object, which the string and byte array types used here
// do not need.
BENCHMARK_MAIN();
