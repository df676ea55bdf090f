#pragma once

#include <QDeadlineTimer>
#include <QThread>

namespace quelvar {

// Waits, turning no event loop, until `answered` holds or `deadline` passes; true when it holds.
// The bus connection's own thread hands the answers over, so a pending call finishes while this
// thread waits. Looking every millisecond suits only the short waits of the launch and the quit.
template <typename Condition>
bool waitForAnswers(const QDeadlineTimer& deadline, Condition answered)
{
    while (!answered()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace quelvar
