/*
 * Picks the file to download from a release's JSON and works out how it can be checked.
 * UpdateTarget yields the expected file name, assetIndex() makes the release's entries searchable
 * by name, and firstIndexedName() joins the two. selectUpdateAsset() tests tag and channel first
 * and points to a separate .sha256 file, the kind of text parseChecksum() reads;
 * manifestUpdateAsset() takes the hash from the entry itself. Both selecting functions report
 * failure by throwing UpdateException with a kind, whereas parseChecksum() answers with nothing
 * and releasePageOf() with a more general page.
 */
#include "veltrin/update/asset.h"

#include "veltrin/http/http_errors.h"
#include "veltrin/http/request.h"
#include "veltrin/update/update_text.h"

#include <QHash>

namespace veltrin {

VELTRIN_ENUM_TABLE(UpdateInstallKind)

using updatetext::anchored;
using updatetext::memberOf;
using updatetext::stringOf;
using updatetext::valueText;

namespace {

const QRegularExpression &releaseTagPattern() {
    static const QRegularExpression p = anchored(QStringLiteral("v[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9A-Za-z.]+)?"));
    return p;
}

// An address parsed strictly, or none.
std::optional<QUrl> parsedAddress(const QString &text) {
    // Strict mode refuses malformed text instead of repairing it, and the scheme and host tests
    // turn away relative addresses, which QUrl counts as valid.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// https, no user information, no port or 443.
bool isPlainHttps(const QUrl &url) {
    // QUrl::port() gives -1 when the address names no port.
    return url.scheme().toLower() == QStringLiteral("https") && url.userInfo().isEmpty() && url.userName().isEmpty() &&
           (url.port() == -1 || url.port() == 443);
}

// Decoded before the split, so an escaped name compares equal to the plain file name; a path
// ending in a slash gives an empty segment.
QString lastPathSegment(const QUrl &url) { return url.path(QUrl::FullyDecoded).section(QLatin1Char('/'), -1); }

// Entries that are objects with a string name, by name (a later one wins).
QHash<QString, Json> assetIndex(const Json &assets) {
    QHash<QString, Json> index;
    if (!assets.is_array())
        return index;
    for (const Json &entry : assets) {
        if (!entry.is_object())
            continue;
        if (const std::optional<QString> name = stringOf(memberOf(entry, "name")))
            index.insert(*name, entry);
    }
    return index;
}

// The order of target.architectures is the order of preference: with arm64 before x86_64, the
// x86_64 file is chosen when the release has no arm64 one.
std::optional<QString> firstIndexedName(const QHash<QString, Json> &index, const UpdateTarget &target) {
    for (const QString &architecture : target.architectures) {
        const std::optional<QString> name = target.assetName(architecture);
        if (name && index.contains(*name))
            return name;
    }
    return std::nullopt;
}

// The release-file address of an asset entry: allowed by the default host
// set and naming exactly the expected file.
QUrl releaseAddress(const Json &value, const QString &fileName) {
    const std::optional<QString> text = stringOf(value);
    const std::optional<QUrl> url = text ? parsedAddress(*text) : std::nullopt;
    // Both the address and its last segment have to fit: an allowed host serving another file name
    // is refused like a foreign host, with the address passed through redactedUrl() for the
    // message.
    if (!url || !isAllowedUpdateUri(*url) || lastPathSegment(*url) != fileName)
        throw UpdateException(UpdateErrorKind::untrustedHost,
                              url ? http::redactedUrl(*url) : http::redactedUrl(valueText(value)));
    return *url;
}

} // namespace

std::optional<QString> UpdateTarget::assetName(const QString &architecture) const {
    const QString base = QStringLiteral("Orbelith-");
    switch (kind) {
    case UpdateInstallKind::android:
        return base + QStringLiteral("android-") + architecture + QStringLiteral(".apk");
    case UpdateInstallKind::windows:
        return base + QStringLiteral("windows-") + architecture + QStringLiteral("-setup.exe");
    case UpdateInstallKind::macos:
        return base + QStringLiteral("macos-") + architecture + QStringLiteral(".dmg");
    case UpdateInstallKind::appImage:
        return base + QStringLiteral("linux-") + architecture + QStringLiteral(".AppImage");
    case UpdateInstallKind::deb:
        return base + QStringLiteral("linux-") + architecture + QStringLiteral(".deb");
    case UpdateInstallKind::rpm:
        return base + QStringLiteral("linux-") + architecture + QStringLiteral(".rpm");
    case UpdateInstallKind::archive:
        return base + QStringLiteral("linux-") + architecture + QStringLiteral(".tar.gz");
    case UpdateInstallKind::packageManager:
    case UpdateInstallKind::unsupported:
        break;
    }
    return std::nullopt;
}

// Whether a name exists depends on the kind and not on the architecture, so testing the first one
// is enough; the isEmpty() test has to come before it because first() needs an element.
bool UpdateTarget::downloads() const { return !architectures.isEmpty() && assetName(architectures.first()); }

QString codeHostWebHost() { return http::ReleaseSource{}.webBase.host().toLower(); }

QSet<QString> defaultUpdateHosts() {
    return {codeHostWebHost(), QStringLiteral("objects.githubusercontent.com"),
            QStringLiteral("release-assets.githubusercontent.com")};
}

QString repositoryWebAddress() {
    const http::ReleaseSource source;
    QString base = source.webBase.toString(QUrl::StripTrailingSlash);
    return base + QLatin1Char('/') + source.owner + QLatin1Char('/') + source.repository;
}

// Hosts are compared whole and in lower case, so entries of the set must be lower case, and a
// subdomain of a listed host does not match.
bool isAllowedUpdateUri(const QUrl &url, const QSet<QString> &hosts) {
    return url.isValid() && isPlainHttps(url) && hosts.contains(url.host().toLower());
}

bool releaseMatchesChannel(const Json &release, bool prerelease) {
    const std::optional<QString> tag = stringOf(memberOf(release, "tag_name"));
    if (!tag || !releaseTagPattern().match(*tag).hasMatch())
        return false;
    const bool hyphen = tag->contains(QLatin1Char('-'));
    const Json &flag = memberOf(release, "prerelease");
    const bool marked = flag.is_boolean() ? flag.get<bool>() : hyphen;
    // Tag and flag must both agree with the wanted channel. v1.2.0-beta with its flag set to false
    // fits neither channel; without a boolean flag the hyphen decides alone.
    return prerelease == marked && prerelease == hyphen;
}

UpdateAsset selectUpdateAsset(const Json &release, const UpdateTarget &target, bool prerelease) {
    if (!releaseMatchesChannel(release, prerelease))
        throw UpdateException(UpdateErrorKind::noAsset, QStringLiteral("channel"));
    const Json &assets = memberOf(release, "assets");
    // Without an asset list the addresses are built from the tag and the first architecture's file
    // name. No size is known then, and whether the files exist shows when they are fetched.
    if (!assets.is_array()) {
        const std::optional<QString> name =
            target.architectures.isEmpty() ? std::nullopt : target.assetName(target.architectures.first());
        if (!name)
            throw UpdateException(UpdateErrorKind::noAsset);
        // Dereferenced unchecked: releaseMatchesChannel() has already refused a release without a
        // string tag.
        const QString tag = *stringOf(memberOf(release, "tag_name"));
        const QString address =
            repositoryWebAddress() + QStringLiteral("/releases/download/") + tag + QLatin1Char('/') + *name;
        UpdateAsset asset;
        asset.name = *name;
        asset.url = QUrl(address);
        asset.checksumUrl = QUrl(address + QStringLiteral(".sha256"));
        asset.hosts = defaultUpdateHosts();
        return asset;
    }
    const QHash<QString, Json> index = assetIndex(assets);
    const std::optional<QString> name = firstIndexedName(index, target);
    if (!name)
        throw UpdateException(UpdateErrorKind::noAsset);
    const QString checksumName = *name + QStringLiteral(".sha256");
    if (!index.contains(checksumName))
        throw UpdateException(UpdateErrorKind::noChecksum, *name);
    // operator[] on a const QHash returns a copy, which this reference keeps alive for the reads
    // from entry below.
    const Json &entry = index[*name];
    const Json &size = memberOf(entry, "size");
    std::optional<qint64> announced;
    if (size.is_number_integer()) {
        // Unsigned numbers are compared unsigned, because one beyond the qint64 range could turn
        // negative and slip under the limit.
        if (size.is_number_unsigned() ? size.get<quint64>() > quint64(kUpdateSizeLimit)
                                      : size.get<qint64>() > kUpdateSizeLimit)
            throw UpdateException(UpdateErrorKind::tooLarge, *name);
        // A size of 0 or less counts as not announced.
        if (size.get<qint64>() >= 1)
            announced = size.get<qint64>();
    }
    UpdateAsset asset;
    asset.name = *name;
    asset.url = releaseAddress(memberOf(entry, "browser_download_url"), *name);
    asset.checksumUrl = releaseAddress(memberOf(index[checksumName], "browser_download_url"), checksumName);
    asset.size = announced;
    asset.hosts = defaultUpdateHosts();
    return asset;
}

UpdateAsset manifestUpdateAsset(const Json &release, const UpdateTarget &target) {
    const QHash<QString, Json> index = assetIndex(memberOf(release, "assets"));
    const std::optional<QString> name = firstIndexedName(index, target);
    if (!name)
        throw UpdateException(UpdateErrorKind::noAsset);
    const Json &entry = index[*name];
    const Json &urlValue = memberOf(entry, "url");
    const std::optional<QString> urlText = stringOf(urlValue);
    const std::optional<QUrl> url = urlText ? parsedAddress(*urlText) : std::nullopt;
    if (!url || !isPlainHttps(*url))
        throw UpdateException(UpdateErrorKind::untrustedHost,
                              url ? http::redactedUrl(*url) : http::redactedUrl(valueText(urlValue)));
    static const QRegularExpression sha256Pattern = anchored(QStringLiteral("[0-9a-fA-F]{64}"));
    const std::optional<QString> sha256 = stringOf(memberOf(entry, "sha256"));
    if (!sha256 || !sha256Pattern.match(*sha256).hasMatch())
        throw UpdateException(UpdateErrorKind::noChecksum, *name);
    UpdateAsset asset;
    asset.name = *name;
    asset.url = *url;
    asset.sha256 = sha256->toLower();
    asset.hosts = defaultUpdateHosts();
    // The manifest may name a host outside the default set, so it is added for this asset alone.
    asset.hosts.insert(url->host().toLower());
    return asset;
}

// A line naming assetName wins at once; lines for other files are passed over, and the first bare
// hash is kept for the case that no line names it.
std::optional<QString> parseChecksum(const QString &text, const QString &assetName) {
    static const QRegularExpression coreutils = anchored(QStringLiteral("([0-9a-fA-F]{64})(?:\\s+\\*?(.+))?"));
    static const QRegularExpression bsd = anchored(QStringLiteral("SHA256 \\((.+)\\) = ([0-9a-fA-F]{64})"));
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|\\r|\\n"));
    std::optional<QString> fallback;
    for (QString line : text.split(lineBreaks)) {
        // trimmed() does not take a byte order mark for whitespace, so it is removed beforehand.
        const qsizetype bom = line.indexOf(QChar(0xFEFF));
        if (bom >= 0)
            line.remove(bom, 1);
        line = line.trimmed();
        QString hash;
        std::optional<QString> name;
        if (const QRegularExpressionMatch m = coreutils.match(line); m.hasMatch()) {
            hash = m.captured(1);
            if (m.hasCaptured(2))
                name = m.captured(2).trimmed();
        } else if (const QRegularExpressionMatch b = bsd.match(line); b.hasMatch()) {
            name = b.captured(1);
            hash = b.captured(2);
        } else {
            continue;
        }
        if (name) {
            // Directories are cut off in either slash style, so dist\app.deb matches app.deb.
            const QString component = QString(*name).replace(QLatin1Char('\\'), QLatin1Char('/')).section('/', -1);
            if (component == assetName)
                return hash.toLower();
        } else if (!fallback) {
            fallback = hash.toLower();
        }
    }
    return fallback;
}

QString releasePageOf(const Json &release) {
    if (const std::optional<QString> page = stringOf(memberOf(release, "html_url"))) {
        const std::optional<QUrl> url = parsedAddress(*page);
        // Narrower than the download rule: the file hosts in defaultUpdateHosts() pass
        // isAllowedUpdateUri() but are refused here, since the page has to be on the web host
        // itself.
        if (url && isAllowedUpdateUri(*url) && url->host().toLower() == codeHostWebHost())
            return *page;
    }
    const std::optional<QString> tag = stringOf(memberOf(release, "tag_name"));
    if (tag && releaseTagPattern().match(*tag).hasMatch())
        return repositoryWebAddress() + QStringLiteral("/releases/tag/") + *tag;
    return repositoryWebAddress() + QStringLiteral("/releases");
}

} // namespace veltrin
