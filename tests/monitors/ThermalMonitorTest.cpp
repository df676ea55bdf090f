/*
 * Drives a ThermalMonitor through a simulated source of thermal states and checks what reaches its
 * callback, its current state and the log. A state set on the source shows up in all three before
 * the setter returns, so the tests compare results straight away without running an event loop. In
 * each test the source is declared before the monitor built on it and so outlives it.
 */
#include "monitors/ThermalMonitor.h"
#include "platform/sim/SimThermalState.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

#include <memory>

using namespace quelvar;

class ThermalMonitorTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // No comparison with the previous state: repeated notices are passed on too.
    void passesOnEveryNotice()
    {
        test::LogCapture log;
        SimThermalState source;
        ThermalMonitor monitor(source);
        QList<ThermalState> changes;
        monitor.setOnChanged([&changes](ThermalState state) { changes.append(state); });

        // The doubled "serious" would shrink to one entry if the monitor filtered repeats: five
        // notices in must give five callbacks and five log lines.
        const QList<ThermalState> notices{ThermalState::serious, ThermalState::serious, ThermalState::critical,
                                          ThermalState::fair, ThermalState::nominal};
        for (ThermalState state : notices)
            source.setThermalState(state);

        QCOMPARE(changes, notices);
        QCOMPARE(monitor.currentState(), ThermalState::nominal);
        QCOMPARE(log.texts(QStringLiteral("ThermalMonitor")),
                 (QStringList{QStringLiteral("Thermal state changed: serious"), QStringLiteral("Thermal state changed: serious"),
                              QStringLiteral("Thermal state changed: critical"), QStringLiteral("Thermal state changed: fair"),
                              QStringLiteral("Thermal state changed: nominal")}));
    }

    void startsFromTheCurrentStateWithoutCallingBack()
    {
        test::LogCapture log;
        SimThermalState source;
        // Set before the monitor exists, so no notice can have told it: "critical" has to come
        // from reading the source.
        source.setThermalState(ThermalState::critical);
        int calls = 0;
        ThermalMonitor monitor(source);
        monitor.setOnChanged([&calls](ThermalState) { ++calls; });
        QCOMPARE(monitor.currentState(), ThermalState::critical);
        QCOMPARE(calls, 0);
        QVERIFY(log.texts(QStringLiteral("ThermalMonitor")).isEmpty());
    }

    void noticeAfterDestructionIsHarmless()
    {
        test::LogCapture log;
        SimThermalState source;
        int calls = 0;
        auto monitor = std::make_unique<ThermalMonitor>(source);
        monitor->setOnChanged([&calls](ThermalState) { ++calls; });
        // Destroys the monitor while the source lives on. The empty log below shows that no
        // handler ran, not merely that the callback was skipped.
        monitor.reset();
        source.setThermalState(ThermalState::serious);
        QCOMPARE(calls, 0);
        QVERIFY(log.texts(QStringLiteral("ThermalMonitor")).isEmpty());
    }
};

QUELVAR_TEST(ThermalMonitorTest);
#include "ThermalMonitorTest.moc"
