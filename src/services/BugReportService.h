#pragma once

#include "foundation/Date.h"
#include "foundation/Logger.h"
#include "foundation/SerialQueue.h"
#include "services/DiagnosticsInput.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace quelvar {

class BoundedProcess;
class Clock;
class FileReveal;
class MachineDescription;
class MailComposer;
class ReportFiles;
class UrlOpener;
class UserDefaults;
struct Platform;

// Drives one bug report: gathers a DiagnosticsInput on the main thread, runs the slow part (the
// commands, the layout, the file, finding where a copy would last) on a queue of its own, then
// offers a mail message with the report attached, to the support address the build names or, with
// none, to a recipient the user fills in. Without a mail program that takes it (or when the one that
// seemed to take it fails after all), the report is copied to a folder that outlasts the session
// (the desktop, the documents, the home folder), shown in the file manager, a notice says where the
// file is, and a mailto: message asks the user to attach it by hand. The report's file has one name
// per language, so a new report replaces the last one. Main thread, except where noted.
class BugReportService final : public QObject {
    Q_OBJECT
public:
    // The private folder the report files are written to.
    static constexpr const char* kFolderName = "BugReport";

    struct Options {
        QString appVersion = QStringLiteral("?");
        QString appBuild = QStringLiteral("?");
        // Empty: the user fills the recipient in.
        QString supportAddress = buildSupportAddress();
        // The program's log store, read for the report's log section.
        QString logFilePath;
        // This run's own log lines, the log section's fallback; called on the report's queue.
        std::function<QStringList()> processLog;
    };

    // Uses the platform's clock, command runner, machine description, mail composer, file reveal,
    // address opener and report files.
    BugReportService(const Platform& platform, UserDefaults& defaults, Options options, QObject* parent = nullptr);
    ~BugReportService() override;

    // Starts a report with the state object's live state; returns at once.
    void report(QList<std::pair<QString, QString>> state);

    // Shows the user a notice (the report could not be attached; no mail program took it);
    // installed by the program.
    void setNotice(std::function<void(const QString& title, const QString& message)> notice);

    // The input as the main thread gathers it (the commands not yet run).
    DiagnosticsInput gatherInput(QList<std::pair<QString, QString>> state) const;

    // The address the build names (QUELVAR_SUPPORT_ADDRESS); empty when it names none.
    static QString buildSupportAddress();

    // The report file's name in the selected language ("quelvar-diagnostics.txt").
    static QString attachmentName();
    // Writes `text` into the private report folder as `fileName`, replacing an earlier report;
    // the file's path, or absent (logged). Any thread.
    static std::optional<QString> writeAttachment(ReportFiles& files, const QString& text, const QString& fileName);

Q_SIGNALS:
    // A report's message was offered (by mail or by the mailto: fallback) or given up. A mail
    // program that fails after it seemed to take the message has the report offered by hand, and
    // this follows once more.
    void finished();

private:
    struct Attachment {
        QString path;
        // Where a copy the user attaches by hand may go, best first.
        QStringList lastingFolders;
    };

    void compose(const DiagnosticsInput& input, const std::optional<Attachment>& attachment);
    // No mail program took the message: the file copied where it lasts (or where it is), shown,
    // a notice that says where, and a mailto: message.
    void offerByHand(const QString& subject, QString body, const std::optional<Attachment>& attachment);
    std::optional<QString> copyToLastingFolder(const Attachment& attachment);
    void showAttachmentFailure();

    Clock& m_clock;
    BoundedProcess& m_runner;
    MachineDescription& m_machine;
    MailComposer& m_mail;
    FileReveal& m_reveal;
    UrlOpener& m_urls;
    ReportFiles& m_files;
    UserDefaults& m_defaults;
    Options m_options;
    std::function<void(const QString&, const QString&)> m_notice;
    SerialQueue m_queue{QStringLiteral("com.mirtel.BugReport")};
    Logger m_log{QStringLiteral("BugReport")};
};

} // namespace quelvar
