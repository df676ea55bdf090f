#include "foundation/CharacterBoundaries.h"
#include "foundation/ForeignText.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace quelvar;

namespace {

// Thai written without a space for range(0) letters, as another program's process argument or
// sleep-inhibitor reason may be: one run of a script the grapheme finder has rules of its own for.
QString unbrokenThai(qsizetype letters)
{
    const QString word = QStringLiteral("\u0E01\u0E32\u0E23\u0E17\u0E14\u0E2A\u0E2D\u0E1A\u0E23\u0E30\u0E1A\u0E1A");
    return word.repeated(letters / word.size() + 1).left(letters);
}

// A log line's argument cut to its bound: the cost should follow the part kept, not the text.
void BM_BoundedForLogOfUnbrokenThai(benchmark::State& state)
{
    const QString text = unbrokenThai(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ForeignText::boundedForLog(text, ForeignText::kLogArgumentLength));
}

// A notice's text cut short; the notice's own pass over the text is linear.
void BM_ForNoticeOfUnbrokenThai(benchmark::State& state)
{
    const QString text = unbrokenThai(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(ForeignText::forNotice(text, 200));
}

// The first hundred characters, walked one by one, as a menu entry takes them.
void BM_FirstCharactersOfUnbrokenThai(benchmark::State& state)
{
    const QString text = unbrokenThai(state.range(0));
    for (auto _ : state) {
        CharacterBoundaries boundaries(text);
        qsizetype end = 0;
        for (int i = 0; i < 100; ++i)
            end = boundaries.next();
        benchmark::DoNotOptimize(end);
    }
}

} // namespace

BENCHMARK(BM_BoundedForLogOfUnbrokenThai)->Arg(160'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ForNoticeOfUnbrokenThai)->Arg(160'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstCharactersOfUnbrokenThai)->Arg(160'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
