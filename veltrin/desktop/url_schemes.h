#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The URL schemes the application handles, in registration order: "clash",
// "clashmeta", "veltrin", "orbelith", "clashx". QR codes are read with the
// same list.
const QStringList &urlSchemes();

// The registration of the schemes for this user: one desktop entry in the
// user's applications directory whose MimeType names
// "x-scheme-handler/<scheme>" for each scheme and whose Exec line starts
// the running executable with the link ("%u"), then "xdg-mime default" of
// that entry for the five types. Done at every start, so the entry always
// points at the executable that runs now.
class Protocol {
public:
    // The entry's file name ("orbelith.desktop", "orbelith-pre.desktop").
    static QString desktopFileName();
    // The entry's lines for the executable.
    static QStringList desktopEntryLines(const QString &executablePath, const QStringList &schemes);

    QString applicationsDir = {}; // empty: userApplicationsDir()
    QString executablePath = {};  // empty: the running executable, resolved
    QString iconsDir = {};        // empty: userIconsDir()
    QString iconSource = {};      // empty: appIconAssetPath()
    QString mimeTool = QStringLiteral("xdg-mime");

    // Installs the application's icon (a failure is logged), writes the
    // entry (a failure propagates: DesktopEntryException,
    // FileSystemException) and makes it the default handler. Without
    // xdg-mime, or when it fails, the association is left to the desktop's
    // own scan of the entry, which is logged.
    QCoro::Task<void> registerSchemes(QStringList schemes = urlSchemes());
};

Protocol &protocol();

// The profile URL of an install-config link: the link's host is exactly
// "install-config" and its "url" query parameter, percent-decoded and
// trimmed, is not empty. The link's scheme is not checked.
std::optional<QString> installConfigUrl(const QUrl &link);

// Links reach the application from the desktop (the first process's own
// argument, later ones over the link channel). The manager picks out the
// install-config links and hands their profile URL to the handler; links
// that come before a handler is listening wait (the first 8) for it.
class LinkManager {
public:
    using Handler = std::function<void(const QString &profileUrl)>;
    static constexpr qsizetype kMaxWaiting = 8;

    // Replaces any earlier handler, then delivers waiting links.
    void initAppLinksListen(Handler handler);
    void destroy();

    // One incoming link. Logs "onAppLink: <scheme>://<host>" (+ " for " and
    // the profile URL's host): never the whole link or its query. The
    // handler gets the profile URL only when it is an http or https URL
    // with a host; any other is logged and dropped.
    void deliver(const QUrl &link);

private:
    void handle(const QUrl &link);

    Handler handler_;
    QList<QUrl> waiting_;
};

LinkManager &linkManager();

// The first text of a QR image that is a web URL, a proxy share link, or an
// install-config link of one of the registered schemes whose profile URL is
// a web URL (answered as that URL); nothing when none qualifies.
std::optional<QString> profileUrlFromQrCodes(const QList<std::optional<QString>> &texts);

} // namespace veltrin
