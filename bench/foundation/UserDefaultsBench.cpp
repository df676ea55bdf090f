#include "BenchApplication.h"
#include "foundation/UserDefaults.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace quelvar;

namespace {

// A settings file on disk of the size the program keeps (some forty settings of every kind), and
// the event loop whose turns its writes wait for.
struct SettingsOnDisk {
    bench::BenchApplication application;
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("com.mirtel.app.json"))};

    SettingsOnDisk()
    {
        for (int i = 0; i < 10; ++i) {
            defaults.setBool(QStringLiteral("flag%1").arg(i), i % 2 == 0);
            defaults.setInteger(QStringLiteral("count%1").arg(i), i * 1000);
            defaults.setDouble(QStringLiteral("volume%1").arg(i), 0.25 * i);
            defaults.setString(QStringLiteral("name%1").arg(i), QStringLiteral("Setting number %1").arg(i));
        }
        defaults.flush();
    }
};

// Assignments on the main thread and the turn's end, where the file is written once: with
// range(0) assignments in one turn, the write is shared between them.
void BM_SettingsAssignment(benchmark::State& state)
{
    SettingsOnDisk settings;
    const auto perTurn = state.range(0);
    qint64 value = 0;
    for (auto _ : state) {
        for (qint64 i = 0; i < perTurn; ++i)
            settings.defaults.setInteger(QStringLiteral("count%1").arg(i % 10), ++value);
        QCoreApplication::sendPostedEvents();
    }
    state.SetItemsProcessed(state.iterations() * perTurn);
}

// The assignment call alone, as its caller pays it; the write comes at the end of the turn.
void BM_SettingsAssignmentCall(benchmark::State& state)
{
    SettingsOnDisk settings;
    qint64 value = 0;
    for (auto _ : state)
        settings.defaults.setInteger(QStringLiteral("count1"), ++value);
}

} // namespace

BENCHMARK(BM_SettingsAssignment)->ArgName("perTurn")->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SettingsAssignmentCall)->Unit(benchmark::kNanosecond);
