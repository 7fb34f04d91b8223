// Small values that come from outside: content-disposition file names,
// Digest challenges, deep links and QR texts, checksum files, version
// texts, release JSON and backup settings. The first byte picks the reader.
// Properties: only the readers' own exceptions escape; a Digest challenge
// read has a nonce and answers with a Digest authorization; links handed on
// are web links with a host; a checksum is 64 lower-case hex digits;
// version comparison is reflexive and antisymmetric; a release asset's
// links stay on the allowed hosts; backup settings are an object.
#include "fuzz_support.h"
#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/desktop/link_channel.h"
#include "veltrin/desktop/url_schemes.h"
#include "veltrin/desktop/version_text.h"
#include "veltrin/files/backup_archive.h"
#include "veltrin/files/webdav_client.h"
#include "veltrin/http/content_disposition.h"
#include "veltrin/http/request.h"
#include "veltrin/update/asset.h"
#include "veltrin/update/update_errors.h"

#include <QRegularExpression>
#include <QUrl>

using namespace veltrin;

namespace {

bool webUrlWithHost(const QString &text) {
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// Two texts out of one: split at the first NUL.
std::pair<QString, QString> twoTexts(const QString &text) {
    const qsizetype cut = text.indexOf(QChar(0));
    if (cut < 0)
        return {text, QString()};
    return {text.left(cut), text.mid(cut + 1)};
}

int sign(int value) { return (value > 0) - (value < 0); }

void digest(const QString &text) {
    const std::optional<DigestChallenge> challenge = DigestChallenge::parse(text);
    if (!challenge)
        return;
    fuzz::check(!challenge->nonce.isEmpty(), "a Digest challenge has a nonce");
    fuzz::check(!challenge->qop || *challenge->qop == u"auth", "the quality of protection is auth or none");
    const QString answer = challenge->authorize(QStringLiteral("PROPFIND"), 1, QStringLiteral("secret"),
                                                QUrl(QStringLiteral("https://dav.example/Orbelith/")),
                                                QStringLiteral("user"), QStringLiteral("0a4f113b"));
    fuzz::check(answer.startsWith(u"Digest "), "the answer is a Digest authorization", fuzz::text(answer));
}

void links(const QString &text) {
    const QUrl link(text);
    if (const std::optional<QString> profileUrl = installConfigUrl(link))
        fuzz::check(!profileUrl->isEmpty() && *profileUrl == profileUrl->trimmed(),
                    "an install-config link names a trimmed profile URL");
    LinkManager manager;
    manager.initAppLinksListen([](const QString &profileUrl) {
        fuzz::check(webUrlWithHost(profileUrl), "a delivered profile URL is a web URL with a host",
                    fuzz::text(profileUrl));
    });
    manager.deliver(link);
    manager.destroy();
    if (const std::optional<QUrl> argument = linkArgument({QStringLiteral("orbelith"), text}))
        fuzz::check(urlSchemes().contains(argument->scheme()), "a link argument has one of our schemes");
    QList<std::optional<QString>> texts;
    for (const QString &part : text.split(u'\n'))
        texts.append(part.isEmpty() ? std::nullopt : std::optional<QString>(part));
    if (const std::optional<QString> found = profileUrlFromQrCodes(texts))
        fuzz::check(!found->isEmpty(), "a QR text taken is not empty");
}

void checksum(const QString &text) {
    const auto [file, name] = twoTexts(text);
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    if (const std::optional<QString> hash = parseChecksum(file, name.isEmpty() ? QStringLiteral("app.deb") : name))
        fuzz::check(hex.match(*hash).hasMatch(), "a checksum is 64 lower-case hex digits", fuzz::text(*hash));
}

void versions(const QString &text) {
    const auto [a, b] = twoTexts(text);
    try {
        (void)versionParts(a);
        fuzz::check(compareVersions(a, a) == 0, "a version equals itself", fuzz::text(a));
        (void)versionParts(b);
        fuzz::check(sign(compareVersions(a, b)) == -sign(compareVersions(b, a)), "version order is antisymmetric",
                    fuzz::text(a) + " / " + fuzz::text(b));
    } catch (const VersionFormatException &) {
    }
    // The release check's lenient comparison takes any text.
    fuzz::check(http::compareVersions(a, a) == 0, "a release version equals itself", fuzz::text(a));
    fuzz::check(sign(http::compareVersions(a, b)) == -sign(http::compareVersions(b, a)),
                "release version order is antisymmetric", fuzz::text(a) + " / " + fuzz::text(b));
    (void)scopeReleaseNotes(b);
    for (const QString &point : parseReleaseBody(b))
        fuzz::check(!point.isEmpty() && point == point.trimmed(), "release notes are trimmed and not empty");
}

void checkAsset(const UpdateAsset &asset) {
    fuzz::check(isAllowedUpdateUri(asset.url, asset.hosts), "an asset's link is on its allowed hosts",
                fuzz::text(asset.url.toString()));
    if (asset.checksumUrl)
        fuzz::check(isAllowedUpdateUri(*asset.checksumUrl, asset.hosts), "a checksum link is on the allowed hosts",
                    fuzz::text(asset.checksumUrl->toString()));
    if (asset.size)
        fuzz::check(*asset.size >= 1, "an announced size is positive");
}

void release(const QByteArray &bytes, std::uint8_t choice) {
    const Json release = parseBoundedJson(std::string_view(bytes.constData(), size_t(bytes.size())), false);
    if (release.is_discarded())
        return;
    const bool prerelease = choice & 1;
    (void)releaseMatchesChannel(release, prerelease);
    UpdateTarget target{.kind = (choice & 2) ? UpdateInstallKind::deb : UpdateInstallKind::appImage,
                        .architectures = {QStringLiteral("amd64"), QStringLiteral("x86_64")}};
    try {
        checkAsset(selectUpdateAsset(release, target, prerelease));
    } catch (const UpdateException &) {
    }
    try {
        checkAsset(manifestUpdateAsset(release, target));
    } catch (const UpdateException &) {
    }
    try {
        (void)releasePageOf(release);
    } catch (const UpdateException &) {
    }
}

void backupSettings(const QByteArray &bytes) {
    try {
        const Json settings = decodeBackupConfig(bytes);
        fuzz::check(settings.is_object(), "backup settings are an object");
    } catch (const BackupException &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t choice = input.byte();
    switch (choice % 7) {
    case 0:
        (void)http::getFileNameForDisposition(input.restText());
        break;
    case 1:
        digest(input.restText());
        break;
    case 2:
        links(input.restText());
        break;
    case 3:
        checksum(input.restText());
        break;
    case 4:
        versions(input.restText());
        break;
    case 5:
        release(input.restBytes(), choice / 7);
        break;
    default:
        backupSettings(input.restBytes());
        break;
    }
    return 0;
}
