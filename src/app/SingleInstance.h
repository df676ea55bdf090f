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

// One running program per user. A lock file in the user's runtime folder decides which launch
// runs, atomically, so two launches at the same moment never both give way; the running one
// listens on a local socket beside it, through which a later launch hands over its addresses or
// asks it to come forward ("reopen") before it quits. The folder belongs to the user alone, and
// the socket accepts only the user. Main thread only.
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

    // The user's runtime folder ($XDG_RUNTIME_DIR, or Qt's private stand-in).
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
    // unwritable folder) is logged and this process runs.
    std::optional<RunningApplication> claim();
    // A second launch: hands `messages` to the running instance, waiting at most `timeoutMs` for it
    // to take them (it may still be starting). A message longer than the running instance takes
    // goes as a refusal ("refused <bytes>") in its place, so the instance can say so.
    Handover forward(const QStringList& messages, int timeoutMs = 5000);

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
