/*
 * A report passes through three stages. report() gathers the input and copies what the work needs,
 * m_queue runs the commands and writes the file, and compose() takes the result and offers the
 * message. offerByHand() takes over when no mail program accepts it. A missing attachment does not
 * stop the chain, and both ways of offering the message end in finished().
 */
#include "services/BugReportService.h"

#include "SupportAddress.h"

#include "foundation/Clock.h"
#include "foundation/LocalizedText.h"
#include "foundation/UserDefaults.h"
#include "platform/BoundedProcess.h"
#include "platform/FileReveal.h"
#include "platform/MachineDescription.h"
#include "platform/MailComposer.h"
#include "platform/Platform.h"
#include "platform/ReportFiles.h"
#include "platform/UrlOpener.h"
#include "services/DiagnosticsReport.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

namespace quelvar {

namespace {

// Serves the static writeAttachment(), which has no object and so no m_log.
const Logger& logger()
{
    static const Logger instance(QStringLiteral("BugReport"));
    return instance;
}

} // namespace

// The platform's pointers are dereferenced without a check, so each must be set. Only references
// are kept: the services and `defaults` must outlive this object.
BugReportService::BugReportService(const Platform& platform, UserDefaults& defaults, Options options, QObject* parent)
    : QObject(parent)
    , m_clock(*platform.clock)
    , m_runner(*platform.boundedProcess)
    , m_machine(*platform.machineDescription)
    , m_mail(*platform.mailComposer)
    , m_reveal(*platform.fileReveal)
    , m_urls(*platform.urlOpener)
    , m_files(*platform.reportFiles)
    , m_defaults(defaults)
    , m_options(std::move(options))
{
}

BugReportService::~BugReportService() = default;

void BugReportService::setNotice(std::function<void(const QString&, const QString&)> notice)
{
    m_notice = std::move(notice);
}

DiagnosticsInput BugReportService::gatherInput(QList<std::pair<QString, QString>> state) const
{
    DiagnosticsInput input;
    // Options starts with "?", but a caller may have overwritten it with an empty string, so
    // emptiness is checked again here.
    input.appVersion = m_options.appVersion.isEmpty() ? QStringLiteral("?") : m_options.appVersion;
    input.appBuild = m_options.appBuild.isEmpty() ? QStringLiteral("?") : m_options.appBuild;
    input.machine = m_machine.facts();
    for (const QString& key : m_defaults.keys())
        if (const std::optional<UserDefaults::Value> value = m_defaults.value(key))
            input.defaults.insert(key, *value);
    input.state = std::move(state);
    return input;
}

void BugReportService::report(QList<std::pair<QString, QString>> state)
{
    DiagnosticsInput input = gatherInput(std::move(state));
    // The services the work uses live for the process; the work holds no part of this object.
    BoundedProcess* runner = &m_runner;
    ReportFiles* files = &m_files;
    // The time, the file name and the log settings are read before the work is queued. The report
    // therefore carries the moment it was asked for, and the work needs nothing from this object.
    const Date now = m_clock.now();
    const QString fileName = attachmentName();
    const QString logFilePath = m_options.logFilePath;
    const std::function<QStringList()> processLog = m_options.processLog;
    using Outcome = std::pair<DiagnosticsInput, std::optional<Attachment>>;
    // The input is moved into the work, filled in there (hence `mutable`), and moved out again
    // with the attachment, so the two threads never share it. The attachment is absent when the
    // file could not be written, and compose() runs all the same.
    m_queue.async<Outcome>(
        [input = std::move(input), runner, files, now, fileName, logFilePath, processLog]() mutable {
            const auto fallbackLog = [&processLog]() -> std::optional<QString> {
                // Calling an empty std::function would throw, so without a log source the fallback
                // gives an absent value.
                if (!processLog)
                    return std::nullopt;
                return DiagnosticsReport::processLogSection(processLog());
            };
            DiagnosticsReport::collectCommands(input, *runner, fallbackLog, now, logFilePath);
            const QString text = DiagnosticsReport::build(input, now);
            std::optional<Attachment> attachment;
            if (std::optional<QString> path = writeAttachment(*files, text, fileName))
                attachment = Attachment{std::move(*path), files->lastingFolders()};
            return Outcome{std::move(input), std::move(attachment)};
        },
        this, [this](Outcome outcome) { compose(outcome.first, outcome.second); });
}

QString BugReportService::buildSupportAddress()
{
    return QString::fromUtf8(kBuildSupportAddress);
}

QString BugReportService::attachmentName()
{
    // The language's word for the file; what would cut a file name short cannot come from it.
    QString name = L("bugreport.file_name");
    // A slash in the translated name would be read as a folder: "a/b" becomes "a-b.txt".
    name.replace(u'/', u'-');
    return name + QStringLiteral(".txt");
}

std::optional<QString> BugReportService::writeAttachment(ReportFiles& files, const QString& text, const QString& fileName)
{
    QString error;
    // Both steps report into the same `error`; the log line below is reached when either of them
    // failed.
    const std::optional<QString> folder = files.privateFolder(QString::fromLatin1(kFolderName), error);
    if (folder) {
        const QString path = *folder + u'/' + fileName;
        if (files.writeFile(path, text.toUtf8(), error))
            return path;
    }
    logger().error("could not write the diagnostics file: %{public}s", error);
    return std::nullopt;
}

void BugReportService::compose(const DiagnosticsInput& input, const std::optional<Attachment>& attachment)
{
    const QString subject = L("bugreport.subject", input.appVersion, input.appBuild);
    // Version "1.2" with build "34" gives "Quelvar 1.2 (34)" on the first line, with the machine's
    // lines below it.
    const QString header = QStringLiteral("Quelvar ") + input.appVersion + QStringLiteral(" (") + input.appBuild + QStringLiteral(")\n")
        + DiagnosticsReport::machineLines(input.machine);
    const QString body = L("bugreport.body") + QStringLiteral("\n\n---\n") + header;
    if (!attachment)
        showAttachmentFailure();

    MailMessage message{m_options.supportAddress, subject, body, attachment ? QStringList{attachment->path} : QStringList{}};
    // offerByHand() emits finished() itself, so this branch must not emit it again.
    if (!m_mail.canCompose(message)) {
        offerByHand(subject, body, attachment);
        return;
    }
    // The answer may arrive after this object is gone; the QPointer is null then and the answer is
    // dropped. The subject, body and attachment are captured as copies because a late failure
    // still needs them for offerByHand().
    const QPointer<BugReportService> self(this);
    m_mail.compose(message, [self, subject, body, attachment](bool taken) {
        if (!self)
            return;
        if (taken)
            Q_EMIT self->finished();
        else
            self->offerByHand(subject, body, attachment);
    });
}

void BugReportService::offerByHand(const QString& subject, QString body, const std::optional<Attachment>& attachment)
{
    // Ends as the path of the copy, as the path of the original when no copy could be made, or
    // absent without an attachment. When absent, neither the file manager nor the notice is used,
    // and the body stays as it came.
    std::optional<QString> reveal;
    if (attachment) {
        if (const std::optional<QString> copy = copyToLastingFolder(*attachment)) {
            body = L("bugreport.attach_manually", *copy) + QStringLiteral("\n\n") + body;
            reveal = copy;
        } else {
            body = L("bugreport.attach_manually_finder", QFileInfo(attachment->path).fileName()) + QStringLiteral("\n\n") + body;
            reveal = attachment->path;
        }
    }
    if (reveal) {
        m_reveal.reveal(*reveal);
        // The file manager and the mailto: handler may both be missing too: the notice says
        // where the file is, whatever else shows.
        if (m_notice)
            m_notice(L("bugreport.no_mail.title"), m_options.supportAddress.isEmpty()
                         ? L("bugreport.no_mail.message_without_address", *reveal)
                         : L("bugreport.no_mail.message", *reveal, m_options.supportAddress));
    }

    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // An empty address leaves the path empty, which gives "mailto:?subject=…" and lets the user
    // fill in the recipient.
    url.setPath(m_options.supportAddress);
    // Every character that could end a query item or the address is percent-encoded.
    const auto encoded = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    // "R&D" becomes "R%26D", so the ampersand does not start a new item. StrictMode makes QUrl
    // reject a malformed query instead of repairing it, which the isValid() check then catches.
    url.setQuery(QStringLiteral("subject=") + encoded(subject) + QStringLiteral("&body=") + encoded(body), QUrl::StrictMode);
    if (!url.isValid()) {
        m_log.error("could not build the mailto: URL for a bug report");
    } else {
        m_urls.openURL(url);
    }
    // Also follows a URL that could not be built, so a listener is told in either case.
    Q_EMIT finished();
}

std::optional<QString> BugReportService::copyToLastingFolder(const Attachment& attachment)
{
    const QString fileName = QFileInfo(attachment.path).fileName();
    // The folders are tried in the order given and the first copy that works wins. A failed folder
    // is logged and the next one tried; when none works, the caller falls back to the original
    // file.
    for (const QString& folder : attachment.lastingFolders) {
        const QString destination = folder + u'/' + fileName;
        QString error;
        if (m_files.copyFile(attachment.path, destination, error))
            return destination;
        m_log.error("could not copy the diagnostics file to %{public}s: %{public}s", folder, error);
    }
    // With no folders the loop logs nothing, so this case gets a line of its own.
    if (attachment.lastingFolders.isEmpty())
        m_log.error("no desktop, documents or home folder to copy the diagnostics file to — it stays at %{public}s", attachment.path);
    return std::nullopt;
}

void BugReportService::showAttachmentFailure()
{
    const QString title = L("bugreport.attachment_failed.title");
    const QString message = L("bugreport.attachment_failed.message");
    // Without an installed notice nothing is shown; writeAttachment() has already logged the
    // cause.
    if (m_notice)
        m_notice(title, message);
}

} // namespace quelvar
