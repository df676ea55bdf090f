#pragma once

#include "foundation/Logger.h"
#include "platform/ProcessList.h"
#include "platform/RunningApplications.h"
#include "platform/linux/LineBatchSocket.h"

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace quelvar {

// One running program per settings file, and so per user. A lock file beside the settings decides
// which launch runs, atomically, so two launches at the same moment never both give way; the
// running one listens on a local socket beside it, through which a later launch hands over its
// addresses or asks it to come forward ("reopen") before it quits. Beside the settings rather than
// in a session's runtime folder: two sessions of the user share the settings file, and two copies
// writing one file would undo each other's changes (a session record erased while its keep-awake
// runs). The socket is made private to the user before it is put in place and accepts only the
// user. Main thread only.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    using SignalProbe = std::function<ProcessList::SignalProbe(qint32)>;

    static constexpr const char* kReopen = "reopen";
    // Followed by a space and one address.
    static constexpr const char* kOpenPrefix = "open ";
    // Stands for a message too long to hand over; followed by a space and its length in bytes.
    static constexpr const char* kRefusedPrefix = "refused ";
    // The longest message taken, its line end included; a peer that sends more is cut off.
    static constexpr qsizetype kMaximumMessageBytes = 64 * 1024;
    // How long a later launch waits for the running instance to take its messages: the instance
    // may itself still be starting, which on a loaded machine, or with a system service that
    // does not answer, takes seconds.
    static constexpr int kHandoverTimeoutMs = 30'000;

    // How a hand-over went.
    enum class Handover {
        // The running instance took every message.
        delivered,
        // It took the batch, in which a message too long to hand over stood as a refusal.
        refused,
        // It could not be reached, or did not confirm.
        failed,
    };

    // `folder` holds "<name>.lock" and "<name>.socket"; `ownPid` is this process and `probe` tells
    // whether a pid still runs.
    SingleInstance(QString folder, QString name, qint32 ownPid, SignalProbe probe, QObject* parent = nullptr);
    ~SingleInstance() override;

    // The folder of the settings file (UserDefaults::standardFilePath()).
    static QString defaultFolder();

    // Which of the running applications with `bundleIdentifier` is another live instance, in the
    // order given: not this process, not one that reports itself terminated, and one that a
    // signal-0 probe finds (also when it belongs to another user). Absent without a bundle
    // identifier or when none is left.
    static std::optional<RunningApplication> otherRunningInstance(const std::optional<QString>& bundleIdentifier,
                                                                  qint32 ownPid,
                                                                  const QList<RunningApplication>& applications,
                                                                  const SignalProbe& probe);

    // Takes the lock. Absent when this process is the one instance (it then listens for later
    // launches); else the instance that runs. A lock that cannot be taken for another reason (an
    // unwritable folder, a folder that is no absolute path) is logged, naming the folder, and this
    // process runs. A holder that has not yet written who it is (it is starting) is waited for.
    std::optional<RunningApplication> claim();
    // A second launch: hands `messages` to the running instance, waiting at most `timeoutMs` for it
    // to take them (it may still be starting). A message longer than the running instance takes
    // goes as a refusal ("refused <bytes>") in its place, so the instance can say so.
    Handover forward(const QStringList& messages, int timeoutMs = kHandoverTimeoutMs);

Q_SIGNALS:
    // One message from a later launch, in the order sent.
    void messageReceived(const QString& message);

private:
    QString socketPath() const;
    void listen();
    void takeBatch(const QList<QByteArray>& lines);
    void logRefusal(LineBatchServer::Refusal reason);

    QString m_folder;
    QString m_name;
    qint32 m_ownPid;
    SignalProbe m_probe;
    QLockFile m_lock;
    std::unique_ptr<LineBatchServer> m_server;
    Logger m_log{QStringLiteral("Launch")};
};

} // namespace quelvar
