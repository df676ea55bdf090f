#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <utility>

#include <unistd.h>

namespace quelvar::test {

// One line of a helper's answer, written through at once: the test is waiting for it.
inline void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// The commands a helper process is driven by: each line on standard input, split into words, is
// handed to `run` on the event loop; the application quits when the input ends. Keep it alive
// for as long as the event loop runs.
class StdinCommands {
public:
    explicit StdinCommands(std::function<void(const QStringList& words)> run)
        : m_run(std::move(run))
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, [this] { readLine(); });
    }

private:
    void readLine()
    {
        std::string line;
        if (!std::getline(std::cin, line)) {
            m_input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_run(QString::fromStdString(line).split(u' ', Qt::SkipEmptyParts));
    }

    std::function<void(const QStringList&)> m_run;
    QSocketNotifier m_input{STDIN_FILENO, QSocketNotifier::Read};
};

} // namespace quelvar::test
