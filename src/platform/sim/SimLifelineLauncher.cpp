/*
 * Starts no real process: a launch makes a Child record that the launcher's list and the returned
 * process handle share through a shared_ptr. The handle writes into it what happens to the child,
 * and the record outlives the handle, so children() can still report it afterwards.
 */
#include "platform/sim/SimLifelineLauncher.h"

namespace quelvar {

namespace {

class SimLifelineProcess final : public LifelineProcess {
public:
    explicit SimLifelineProcess(std::shared_ptr<SimLifelineLauncher::Child> child) : m_child(std::move(child)) {}
    // Destroying the handle while the child runs counts as losing the lifeline, so the child is
    // marked as acted.
    ~SimLifelineProcess() override { closeLifeline(); }
    SimLifelineProcess(const SimLifelineProcess&) = delete;
    SimLifelineProcess& operator=(const SimLifelineProcess&) = delete;

    qint32 pid() const override { return m_child->pid; }
    bool isRunning() override { return m_child->running; }

    void stop() override
    {
        if (!m_child->running)
            return;
        // With running cleared here, a later closeLifeline() does not mark the child as acted.
        m_child->running = false;
        m_child->stopped = true;
    }

    void closeLifeline() override
    {
        if (m_child->lifelineClosed)
            return;
        m_child->lifelineClosed = true;
        if (m_child->running) {
            m_child->acted = true;
            m_child->running = false;
        }
    }

private:
    std::shared_ptr<SimLifelineLauncher::Child> m_child;
};

} // namespace

LifelineLauncher::Launch SimLifelineLauncher::launch(const QString& path, const QStringList& arguments)
{
    if (!m_launchError.isEmpty())
        return {nullptr, m_launchError};
    auto child = std::make_shared<Child>();
    child->path = path;
    child->arguments = arguments;
    child->pid = m_nextPID++;
    m_children.push_back(child);
    return {std::make_unique<SimLifelineProcess>(child), {}};
}

QList<SimLifelineLauncher::Child> SimLifelineLauncher::children() const
{
    QList<Child> children;
    for (const auto& child : m_children)
        children.append(*child);
    return children;
}

void SimLifelineLauncher::endChild(qsizetype index)
{
    // A negative index turns into a huge one in the cast, so at() throws std::out_of_range for it
    // too.
    m_children.at(std::size_t(index))->running = false;
}

} // namespace quelvar
