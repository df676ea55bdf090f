#include "support/XvfbDisplay.h"

#include "support/EventLoop.h"

#include <QProcess>
#include <QtDebug>

namespace quelvar::test {

namespace {

// Generous: CI starts it on two busy cores.
constexpr int kStartTimeoutMs = 20000;

} // namespace

XvfbDisplay::XvfbDisplay()
    : m_server(std::make_unique<QProcess>())
{
    // Xvfb picks a free display number itself and writes it to the descriptor named, here its
    // standard output, once it accepts connections.
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    m_server->setStandardErrorFile(QProcess::nullDevice());
    m_server->start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                              QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                              QStringLiteral("640x480x24")});
    if (!m_server->waitForStarted(kStartTimeoutMs)) {
        qWarning("XvfbDisplay: Xvfb did not start: %s", qPrintable(m_server->errorString()));
        return;
    }
    waitUntil([&] { return m_server->canReadLine() || m_server->state() != QProcess::Running; }, kStartTimeoutMs);
    const QByteArray number = m_server->readLine().trimmed();
    if (number.isEmpty()) {
        qWarning("XvfbDisplay: Xvfb gave no display number");
        return;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(number);
}

XvfbDisplay::~XvfbDisplay()
{
    if (m_server->state() == QProcess::NotRunning)
        return;
    m_server->terminate();
    if (!m_server->waitForFinished(5000)) {
        m_server->kill();
        m_server->waitForFinished(5000);
    }
}

} // namespace quelvar::test
