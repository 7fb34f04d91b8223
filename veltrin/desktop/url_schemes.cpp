/*
 * Registers the application as the desktop's handler for its link schemes and turns incoming links
 * and QR texts into profile URLs. Protocol writes a desktop entry and then asks the MIME tool to
 * make it the default. LinkManager holds links until a handler is set, then passes each through
 * handle(), which extracts the URL and accepts only http and https. installConfigUrl() does the
 * extraction for both links and QR codes and leaves the scheme check to its callers.
 */
#include "veltrin/desktop/url_schemes.h"

#include "plugins/proxy/proxy_commands.h"
#include "veltrin/common/constants.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/desktop/desktop_entry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrlQuery>

namespace veltrin {

namespace {

const QString kInstallConfigHost = QStringLiteral("install-config");

// webUri() has to accept the text first; the scheme test then narrows that to the two fetchable
// kinds.
bool isHttpUrl(const QString &text) {
    const std::optional<QUrl> url = webUri(text);
    if (!url)
        return false;
    const QString scheme = url->scheme().toLower();
    return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}

} // namespace

const QStringList &urlSchemes() {
    static const QStringList schemes{QStringLiteral("clash"), QStringLiteral("clashmeta"), QStringLiteral("veltrin"),
                                     QStringLiteral("orbelith"), QStringLiteral("clashx")};
    return schemes;
}

QString Protocol::desktopFileName() { return desktopEntryStem(appSystemName()) + QStringLiteral(".desktop"); }

QStringList Protocol::desktopEntryLines(const QString &executablePath, const QStringList &schemes) {
    QString mimeTypes;
    // Each type ends with a semicolon, the last one too: clash and veltrin give
    // "x-scheme-handler/clash;x-scheme-handler/veltrin;".
    for (const QString &scheme : schemes)
        mimeTypes += QStringLiteral("x-scheme-handler/") + scheme + u';';
    return {
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=") + appSystemName(),
        QStringLiteral("Exec=") + desktopExecArgument(executablePath) + QStringLiteral(" %u"),
        QStringLiteral("Icon=") + desktopEntryStem(appSystemName()),
        QStringLiteral("Terminal=false"),
        QStringLiteral("NoDisplay=true"),
        QStringLiteral("MimeType=") + mimeTypes,
    };
}

QCoro::Task<void> Protocol::registerSchemes(QStringList schemes) {
    const QString dir = applicationsDir.isEmpty() ? userApplicationsDir() : applicationsDir;
    const QString exe = executablePath.isEmpty()
                            ? QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()
                            : executablePath;
    try {
        // The icon is optional: a FileSystemException here is logged and the registration
        // continues.
        installDesktopIcon(iconsDir.isEmpty() ? userIconsDir() : iconsDir, desktopEntryStem(appSystemName()),
                           iconSource.isEmpty() ? appIconAssetPath() : iconSource);
    } catch (const FileSystemException &error) {
        commonPrint().log(QStringLiteral("the application icon was not installed: ") + compactError(error),
                          LogLevel::warning);
    }
    // Written before the MIME tool runs, because the tool is given the entry only by its file
    // name. If writing throws, the tool is not started.
    writeDesktopEntry(dir + u'/' + desktopFileName(), desktopEntryLines(exe, schemes));

    // One call covers all schemes: "default", the entry's file name, then one x-scheme-handler
    // type per scheme.
    QStringList arguments{QStringLiteral("default"), desktopFileName()};
    for (const QString &scheme : schemes)
        arguments.append(QStringLiteral("x-scheme-handler/") + scheme);
    const ProxyCommandRunner runner;
    try {
        auto pendingRun = runner.run(mimeTool, arguments);
        const CommandResult result = co_await pendingRun;
        // A nonzero exit and a ProxyCommandException are both only logged, since the entry already
        // written names the same types.
        if (!result.ok())
            commonPrint().log(mimeTool + QStringLiteral(" default failed with exit code ") +
                                  QString::number(result.exitCode) +
                                  QStringLiteral("; the desktop picks the URL handler from its entry"),
                              LogLevel::warning);
    } catch (const ProxyCommandException &error) {
        commonPrint().log(QString::fromStdString(error.what()) +
                              QStringLiteral("; the desktop picks the URL handler from its entry"),
                          LogLevel::warning);
    }
}

Protocol &protocol() {
    static Protocol instance;
    return instance;
}

std::optional<QString> installConfigUrl(const QUrl &link) {
    if (link.host() != kInstallConfigHost)
        return std::nullopt;
    const QUrlQuery query(link);
    if (!query.hasQueryItem(QStringLiteral("url")))
        return std::nullopt;
    // Trimming follows the decoding, so percent-encoded blanks around the value go too, and a
    // value of only "%20" counts as empty.
    const QString url = trimBlanks(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded));
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

void LinkManager::initAppLinksListen(Handler handler) {
    destroy();
    handler_ = std::move(handler);
    // The list is emptied before any handler call, so a link delivered from within the handler
    // cannot change the list being walked.
    const QList<QUrl> waiting = std::exchange(waiting_, {});
    for (const QUrl &link : waiting)
        handle(link);
}

// Waiting links are kept. Links delivered after this wait again, up to the limit, for the next
// handler.
void LinkManager::destroy() { handler_ = nullptr; }

void LinkManager::deliver(const QUrl &link) {
    commonPrint().log(QStringLiteral("app link received: ") + link.scheme() + QStringLiteral("://") + link.host());
    if (handler_) {
        handle(link);
        return;
    }
    // The oldest links win: with eight already held, the ninth is dropped.
    if (waiting_.size() < kMaxWaiting)
        waiting_.append(link);
    else
        commonPrint().log(QStringLiteral("too many links before start-up finished; dropped one"), LogLevel::warning);
}

void LinkManager::handle(const QUrl &link) {
    const std::optional<QString> url = installConfigUrl(link);
    const std::optional<QUrl> web = url ? webUri(*url) : std::nullopt;
    QString line = QStringLiteral("onAppLink: ") + link.scheme() + QStringLiteral("://") + link.host();
    if (web)
        line += QStringLiteral(" for ") + web->host();
    commonPrint().log(line);
    // The handler is tested again because, while waiting links are being delivered, the handler
    // may have called destroy() on an earlier one. The remaining links are then logged but not
    // passed on.
    if (!url || !handler_)
        return;
    // Only http and https profile links are fetched; anything else a link
    // carries (file:, ftp:, data:) is refused here.
    if (!isHttpUrl(*url)) {
        commonPrint().log(QStringLiteral("install-config link refused: the profile URL is not http or https"),
                          LogLevel::warning);
        return;
    }
    handler_(*url);
}

LinkManager &linkManager() {
    static LinkManager manager;
    return manager;
}

std::optional<QString> profileUrlFromQrCodes(const QList<std::optional<QString>> &texts) {
    for (const std::optional<QString> &entry : texts) {
        // An entry without text, or one that fails a later test, is skipped so that another code
        // in the same image can still qualify.
        if (!entry)
            continue;
        const QString text = entry->trimmed();
        if (text.isEmpty())
            continue;
        if (isUrl(text) || isShareLink(text))
            return text;
        // Strict parsing rejects malformed text instead of repairing it, so arbitrary QR text is
        // less likely to pass as a link.
        const QUrl uri(text, QUrl::StrictMode);
        if (!uri.isValid())
            continue;
        // Checked here because installConfigUrl() looks only at the host and query and would
        // accept any scheme.
        if (!urlSchemes().contains(uri.scheme()))
            continue;
        const std::optional<QString> url = installConfigUrl(uri);
        if (url && isUrl(*url))
            return url;
    }
    return std::nullopt;
}

} // namespace veltrin
