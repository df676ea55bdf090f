// A process that takes one power assertion through the real adapter and waits to be killed:
//
//     power_assertion_holder <bus address> <assertion type>
//
// Before waiting it starts a child (`sleep`) that outlives it, and prints "<return code> <child
// pid>". The child inherits every descriptor not closed on exec, so a lock leaked to it would
// keep the machine awake after the holder died.

#include "platform/linux/LinuxPowerAssertions.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>
#include <spawn.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: power_assertion_holder <bus address> <assertion type>\n");
        return 2;
    }
    const auto bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("holder"));
    quelvar::LinuxPowerAssertions assertions(bus, bus, QStringLiteral("Holder"));
    quelvar::PowerAssertions::AssertionId id = 0;
    auto code = assertions.createAssertion(QString::fromLocal8Bit(argv[2]), quelvar::PowerAssertions::kLevelOn,
                                           QStringLiteral("held until killed"), id);
    // The lock comes with logind's answer, and the child must start while it is held.
    assertions.setOnAssertionAnswered([&code](quelvar::PowerAssertions::AssertionId, quelvar::PowerAssertions::ReturnCode answer) {
        code = answer;
    });
    while (code == quelvar::PowerAssertions::kSuccess && assertions.assertionHold(id) == quelvar::PowerAssertions::Hold::pending)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    pid_t child = 0;
    char program[] = "/bin/sleep";
    char seconds[] = "60";
    char* childArguments[] = {program, seconds, nullptr};
    if (::posix_spawn(&child, program, nullptr, nullptr, childArguments, environ) != 0)
        child = 0;

    std::printf("%d %d\n", code, int(child));
    std::fflush(stdout);
    return app.exec();
}
