// Subscription headers and the header value syntax: response headers
// ("Name: value" lines) kept as a profile keeps them and read typed; header
// numbers; the link check; "subscription-userinfo"; Base64 text.
// Properties: links that reach consumers are http or https; the documented
// bounds hold; a number read and written reads back the same; Base64 text
// decodes to what was encoded, in every accepted spelling.
#include "fuzz_support.h"
#include "veltrin/common/json.h"
#include "veltrin/profiles/header_values.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/provider_headers.h"

#include <QUrl>
#include <cmath>

using namespace veltrin;

namespace {

// Judges the scheme through `QUrl` alone, apart from `isOpenableLink`, so that the two can be held
// against each other.
bool webLink(const QString &link) {
    const QString scheme = QUrl(link).scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

// An absent link passes, since a header may be missing or its value refused; only a link that is
// handed out has to satisfy both tests.
void checkLink(const std::optional<QString> &link, const char *what) {
    if (link)
        fuzz::check(headervalues::isOpenableLink(*link) && webLink(*link), what, fuzz::text(*link));
}

void headers(const QString &text) {
    QList<std::pair<QString, QStringList>> lines;
    for (const QString &line : text.split(u'\n')) {
        const qsizetype colon = line.indexOf(u':');
        if (colon < 0)
            continue;
        lines.append({line.left(colon), {line.mid(colon + 1).trimmed()}});
    }
    const ProviderHeaders typed(providerHeadersOf(lines));
    checkLink(typed.supportUrl(), "the support link is a web link");
    checkLink(typed.webPageUrl(), "the web page link is a web link");
    checkLink(typed.updateManifestUrl(), "the update manifest link is a web link");
    if (const auto offer = typed.buyPlan())
        checkLink(offer->url(), "an offer's link is a web link");
    if (const auto offer = typed.buyTraffic())
        checkLink(offer->url(), "an offer's link is a web link");
    // The bound counts code points, hence the UCS-4 form: a character outside the basic plane is
    // one here but two in `QString::size`.
    if (const auto announcement = typed.announcement())
        fuzz::check(announcement->toUcs4().size() <= ProviderHeaders::kAnnouncementLength,
                    "an announcement is at most 200 code points");
    if (const auto interval = typed.updateInterval())
        fuzz::check(*interval >= std::chrono::hours(1) &&
                        *interval <= std::chrono::hours(ProviderHeaders::kMaxUpdateIntervalHours),
                    "the update interval is within its bounds");
    fuzz::check(typed.fallbackHosts().size() <= ProviderHeaders::kMaxFallbackHosts, "at most five fallback hosts");
    // The base link is fixed, so whatever varies in the fallback links comes from the headers.
    for (const QUrl &url : typed.fallbackUrlsOf(QUrl(QStringLiteral("https://sub.example.com/p?token=1"))))
        fuzz::check(url.scheme() == u"http" || url.scheme() == u"https", "fallback links are web links",
                    url.toString().toStdString());
    (void)typed.title();
    (void)typed.fullAnnouncement();
    (void)typed.deviceLimitReached();
    (void)typed.deviceIdUnsupported();
    (void)typed.serviceName();
    (void)typed.serviceLogo();
    (void)typed.serverGroup();
    (void)typed.background();
    (void)typed.dashboardWidgets();
    (void)typed.view();
    (void)typed.appSwitches();
    (void)typed.specials();
    (void)typed.globalModeAllowed();
    (void)typed.simpleMode();
    // The round trip goes through the JSON form, not the header text, so the parser may ignore odd
    // parts of the header as long as what it kept survives being written.
    const SubscriptionInfo info = SubscriptionInfo::formHString(typed.text(QStringLiteral("subscription-userinfo")));
    fuzz::check(SubscriptionInfo::fromJson(info.toJson()) == info, "subscription info written again reads the same",
                info.toJson().dump());
    (void)info.usage();
    (void)info.expireDate();
}

void numbers(const QString &text) {
    // Compares with the optional itself, so a second reading that gives nothing fails too.
    if (const auto value = headervalues::parseInteger(text))
        fuzz::check(headervalues::parseInteger(QString::number(*value)) == value, "an integer reads back");
    if (const auto value = headervalues::parseFiniteDouble(text)) {
        fuzz::check(std::isfinite(*value), "a finite real is finite");
        // Seventeen significant digits identify any double exactly: 0.1 is written as
        // 0.10000000000000001 and reads back equal. With the default six digits many values would
        // change.
        fuzz::check(headervalues::parseFiniteDouble(QString::number(*value, 'g', 17)) == value, "a real reads back",
                    fuzz::text(text));
    }
    (void)headervalues::parseDouble(text);
    // Tested in one direction only; a web link that `isOpenableLink` refuses is not a failure.
    if (headervalues::isOpenableLink(text))
        fuzz::check(webLink(text), "an openable link is a web link", fuzz::text(text));
}

void base64(const QByteArray &bytes) {
    // Ill-formed UTF-8 turns into replacement characters, so converting back no longer gives the
    // same bytes. Such input is tried once as Base64 text, with the result ignored, and skips the
    // encoding checks.
    const QString asText = QString::fromUtf8(bytes);
    (void)decodeBase64Text(asText);
    // Well-formed UTF-8 encoded in every accepted spelling decodes to itself.
    if (bytes.isEmpty() || asText.toUtf8() != bytes)
        return;
    // The spellings differ in padding and in two letters of the alphabet: "a" encodes as "YQ==" or
    // "YQ", and ">>>" as "Pj4+" or "Pj4-".
    const QByteArray::Base64Options spellings[] = {
        QByteArray::Base64Encoding, QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals,
        QByteArray::Base64UrlEncoding, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals};
    for (const auto spelling : spellings) {
        const QString encoded = QString::fromLatin1(bytes.toBase64(spelling));
        const auto decoded = decodeBase64Text(encoded);
        fuzz::check(decoded && *decoded == asText, "Base64 text decodes to what was encoded", encoded.toStdString());
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    // The first byte picks the group of readers. Empty input reads as 0 and runs `headers` on an
    // empty text, which yields no header lines.
    switch (in.byte() % 3) {
    case 0:
        headers(in.restText());
        break;
    case 1:
        numbers(in.restText());
        break;
    case 2:
        // Passes the raw bytes, not decoded text, because `base64` has to see for itself whether
        // they are well-formed UTF-8.
        base64(in.restBytes());
        break;
    }
    return 0;
}
