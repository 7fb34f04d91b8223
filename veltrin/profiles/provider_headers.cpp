/*
 * Keeps selected response headers of a subscription download and turns their raw text into typed,
 * checked values. providerHeadersOf filters the headers under lower-case names; the
 * ProviderHeaders getters then read them through text() and add Base64 decoding, link checks or
 * range checks where the header calls for it. A value that fails its link or range check reads as
 * absent, so callers treat missing and unusable alike. fallbackUrlsOf goes one step further and
 * combines the offered hosts with the profile's own URL.
 */
#include "veltrin/profiles/provider_headers.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/profiles/header_values.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/records/text_form.h"
#include "veltrin/settings/app_settings.h"

#include <QRegularExpression>

namespace veltrin {

namespace {

// The name must already be in lower case, because both the set and the prefix are compared as
// written.
bool isKeptHeader(const QString &name) {
    static const QSet<QString> kept{
        QStringLiteral("announce"),
        QStringLiteral("support-url"),
        QStringLiteral("profile-title"),
        QStringLiteral("profile-web-page-url"),
        QStringLiteral("profile-update-interval"),
        QStringLiteral("x-hwid-max-devices-reached"),
        QStringLiteral("x-hwid-not-supported"),
    };
    return kept.contains(name) || name.startsWith(QLatin1String("orbelith-"));
}

bool isBase64Char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
           c == '-' || c == '_';
}

// Standard Base64 text with its padding, or nothing when the text is not
// Base64 in either alphabet (percent escapes of alphabet characters and
// "=" allowed, padding optional).
std::optional<QByteArray> normalizedBase64(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c;
        if (text[i] == u'%') {
            // A digit beyond the end of the text counts as -1, so a cut-off escape such as "%3" is
            // refused.
            const int high = i + 1 < text.size() ? hexDigitValue(text[i + 1].unicode()) : -1;
            const int low = i + 2 < text.size() ? hexDigitValue(text[i + 2].unicode()) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            c = char(high * 16 + low);
            // For example, "%3D" gives 3 * 16 + 13 = 61, which is "=" and is accepted as padding.
            if (!isBase64Char(c) && c != '=')
                return std::nullopt;
            i += 2;
        } else {
            if (text[i].unicode() > 127)
                return std::nullopt;
            c = char(text[i].unicode());
        }
        if (c == '=') {
            ++padding;
            out.append(c);
            continue;
        }
        // Data after a "=" ends the attempt, since padding may stand only at the end.
        if (!isBase64Char(c) || padding > 0)
            return std::nullopt;
        // The URL-safe characters are mapped to the standard ones, because decodeBase64Text calls
        // the decoder with its default alphabet.
        out.append(c == '-' ? '+' : c == '_' ? '/' : c);
    }
    const qsizetype data = out.size() - padding;
    // A single character left over carries six bits, less than one byte, so no valid encoding has
    // that length.
    if (data % 4 == 1 || padding > 2)
        return std::nullopt;
    // Padding fills the last group of four. "aGk" has 3 characters, so one "=" is added and it
    // decodes to "hi"; "aGk%3D" already has it and gets none; "aGk==" has one too many and is
    // refused.
    const qsizetype wanted = (4 - data % 4) % 4;
    if (padding > wanted)
        return std::nullopt;
    out.append(QByteArray(wanted - padding, '='));
    return out;
}

// The "base64:" mark is optional: text that decodes is taken as Base64, and other text is returned
// unchanged, mark included. Plain "Test" consists of Base64 characters, but its bytes 4D EB 2D are
// not UTF-8, so it stays "Test".
std::optional<QString> plainOrBase64(const std::optional<QString> &value) {
    if (!value)
        return std::nullopt;
    QString rest = *value;
    if (rest.startsWith(QLatin1String("base64:")))
        rest = rest.mid(7);
    if (const auto decoded = decodeBase64Text(rest)) {
        const QString trimmed = decoded->trimmed();
        if (trimmed.isEmpty())
            return std::nullopt;
        return trimmed;
    }
    return value;
}

// A value of nothing but commas gives an empty set rather than nothing, so a present header can
// still be told from a missing one. Words are lowered here, so lookups must use lower case.
std::optional<QSet<QString>> wordSet(const std::optional<QString> &value) {
    if (!value)
        return std::nullopt;
    QSet<QString> out;
    for (const QString &word : value->split(u',')) {
        const QString trimmed = word.trimmed();
        if (!trimmed.isEmpty())
            out.insert(trimmed.toLower());
    }
    return out;
}

std::optional<QString> openable(const std::optional<QString> &link) {
    if (!link || !headervalues::isOpenableLink(*link))
        return std::nullopt;
    return link;
}

// An offer or picture read from a header, kept only when its link may be
// opened.
template <typename T> std::optional<T> withOpenableUrl(const std::optional<T> &value) {
    if (!value || !headervalues::isOpenableLink(value->url()))
        return std::nullopt;
    return value;
}

int defaultPort(const QString &scheme) {
    const QString s = scheme.toLower();
    if (s == QLatin1String("http"))
        return 80;
    if (s == QLatin1String("https"))
        return 443;
    if (s == QLatin1String("ftp"))
        return 21;
    // QUrl uses the same value for "no port".
    return -1;
}

bool sameOrigin(const QUrl &a, const QUrl &b) {
    return a.scheme().toLower() == b.scheme().toLower() && a.host() == b.host() &&
           a.port(defaultPort(a.scheme())) == b.port(defaultPort(b.scheme()));
}

// The subscription moved to host `h`, or nothing.
std::optional<QUrl> moveHost(const QUrl &profileUrl, QString h) {
    if (profileUrl.scheme().isEmpty() || profileUrl.host().isEmpty())
        return std::nullopt;
    // A bare host takes over the profile's scheme, which QUrl needs to read the text as a host and
    // not as a path.
    if (!h.contains(QLatin1String("://")))
        h = profileUrl.scheme() + QStringLiteral("://") + h;
    const QUrl target(h, QUrl::StrictMode);
    // The character list has no colon, so IPv6 addresses are refused along with other unusual
    // hosts.
    static const QRegularExpression hostName(QStringLiteral(R"(^[A-Za-z0-9.\-]+$)"));
    if (!target.isValid() || target.host().isEmpty() || !hostName.match(target.host()).hasMatch())
        return std::nullopt;
    // Path and query of the result come from the profile, so an entry that brings its own is
    // refused instead of being used in part.
    if (!(target.path().isEmpty() || target.path() == QLatin1String("/")) || target.hasQuery())
        return std::nullopt;
    const QString scheme = target.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt; // a subscription is fetched over http(s) only
    QUrl moved = profileUrl;
    moved.setScheme(target.scheme());
    moved.setHost(target.host());
    int port = target.port() >= 0 ? target.port() : profileUrl.port();
    if (port == defaultPort(moved.scheme()))
        port = -1;
    moved.setPort(port);
    return moved;
}

} // namespace

std::optional<QString> decodeBase64Text(const QString &text) {
    const auto normalized = normalizedBase64(text.trimmed());
    if (!normalized)
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(*normalized, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return strictUtf8(decoded.decoded);
}

OrderedMap<QString> providerHeadersOf(const QList<std::pair<QString, QStringList>> &responseHeaders) {
    OrderedMap<QString> kept;
    for (const auto &[name, values] : responseHeaders) {
        if (values.isEmpty())
            continue;
        const QString lower = name.toLower();
        if (isKeptHeader(lower))
            kept.set(lower, values.first());
    }
    return kept;
}

// Names must be given in lower case, the form in which providerHeadersOf stores them.
std::optional<QString> ProviderHeaders::text(const QString &name) const {
    const QString *value = headers_.find(name);
    if (!value)
        return std::nullopt;
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// "TRUE" counts as true; a missing header and words such as "1" or "yes" count as false.
bool ProviderHeaders::flag(const QString &name) const {
    const auto value = text(name);
    return value && value->toLower() == QLatin1String("true");
}

std::optional<QString> ProviderHeaders::title() const { return plainOrBase64(text(QStringLiteral("profile-title"))); }

std::optional<Duration> ProviderHeaders::updateInterval() const {
    const auto value = text(QStringLiteral("profile-update-interval"));
    if (!value)
        return std::nullopt;
    const auto hours = headervalues::parseInteger(*value);
    // Values out of range are refused, not clamped: "0" and "8785" both give nothing.
    if (!hours || *hours < 1 || *hours > kMaxUpdateIntervalHours)
        return std::nullopt;
    return std::chrono::hours(*hours);
}

std::optional<QString> ProviderHeaders::supportUrl() const { return openable(text(QStringLiteral("support-url"))); }

std::optional<QString> ProviderHeaders::webPageUrl() const {
    return openable(text(QStringLiteral("profile-web-page-url")));
}

std::optional<QString> ProviderHeaders::fullAnnouncement() const {
    const auto value = text(QStringLiteral("announce"));
    if (!value)
        return std::nullopt;
    // The mark decides what happens when decoding fails: marked text then gives nothing, while
    // unmarked text is taken as it came.
    const bool prefixed = value->startsWith(QLatin1String("base64:"));
    QString result;
    if (const auto decoded = decodeBase64Text(prefixed ? value->mid(7) : *value))
        result = *decoded;
    else if (!prefixed)
        result = *value;
    result = result.trimmed();
    if (result.isEmpty())
        return std::nullopt;
    return result;
}

std::optional<QString> ProviderHeaders::announcement() const {
    const auto full = fullAnnouncement();
    if (!full)
        return std::nullopt;
    // Counting code points instead of UTF-16 units makes an emoji outside the basic plane count
    // once and keeps the cut from splitting its surrogate pair.
    const QList<uint> codePoints = full->toUcs4();
    if (codePoints.size() <= kAnnouncementLength)
        return full;
    QString cut = QString::fromUcs4(reinterpret_cast<const char32_t *>(codePoints.constData()), kAnnouncementLength);
    qsizetype end = cut.size();
    // Spaces left at the cut are removed so that the ellipsis follows the text directly.
    while (end > 0 && cut[end - 1].isSpace())
        --end;
    cut.truncate(end);
    return cut + QChar(0x2026);
}

bool ProviderHeaders::deviceLimitReached() const { return flag(QStringLiteral("x-hwid-max-devices-reached")); }
bool ProviderHeaders::deviceIdUnsupported() const { return flag(QStringLiteral("x-hwid-not-supported")); }

std::optional<QString> ProviderHeaders::serviceName() const {
    return plainOrBase64(text(QStringLiteral("orbelith-servicename")));
}

std::optional<QString> ProviderHeaders::serviceLogo() const {
    // The link check comes after decoding, because the link itself may arrive as Base64.
    return openable(plainOrBase64(text(QStringLiteral("orbelith-servicelogo"))));
}

std::optional<QString> ProviderHeaders::serverGroup() const {
    return plainOrBase64(text(QStringLiteral("orbelith-serverinfo")));
}

std::optional<LinkOffer> ProviderHeaders::buyPlan() const {
    return withOpenableUrl(LinkOffer::parse(text(QStringLiteral("orbelith-buyplan"))));
}

std::optional<LinkOffer> ProviderHeaders::buyTraffic() const {
    return withOpenableUrl(LinkOffer::parse(text(QStringLiteral("orbelith-buytraffic"))));
}

std::optional<PanelBackground> ProviderHeaders::background() const {
    return withOpenableUrl(PanelBackground::parse(text(QStringLiteral("orbelith-background"))));
}

QStringList ProviderHeaders::fallbackHosts() const {
    const auto value = text(QStringLiteral("orbelith-newdomain"));
    QStringList out;
    if (!value)
        return out;
    for (const QString &item : value->split(u',')) {
        const QString host = item.trimmed();
        if (host.isEmpty())
            continue;
        out.append(host);
        // The limit counts entries as listed, before fallbackUrlsOf drops unusable or repeated
        // ones.
        if (out.size() == kMaxFallbackHosts)
            break;
    }
    return out;
}

std::optional<QString> ProviderHeaders::updateManifestUrl() const {
    const auto value = text(QStringLiteral("orbelith-update"));
    if (!value)
        return std::nullopt;
    const QUrl url(*value, QUrl::StrictMode);
    // Stricter than the other links: plain http is refused here.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QList<DashboardWidget>> ProviderHeaders::dashboardWidgets() const {
    const auto value = text(QStringLiteral("orbelith-widgets"));
    if (!value)
        return std::nullopt;
    const QList<DashboardWidget> cards = dashboardWidgetsNamed(value->split(u','));
    // Names that yield no card read like a missing header, so a returned list has at least one
    // entry.
    if (cards.isEmpty())
        return std::nullopt;
    return cards;
}

std::optional<ViewRequest> ProviderHeaders::view() const {
    return ViewRequest::parse(text(QStringLiteral("orbelith-view")));
}

std::optional<QSet<QString>> ProviderHeaders::appSwitches() const {
    return wordSet(text(QStringLiteral("orbelith-settings")));
}

std::optional<QSet<QString>> ProviderHeaders::specials() const {
    return wordSet(text(QStringLiteral("orbelith-special")));
}

// `word` must be in lower case, because wordSet lowers the words of the header. Without the header
// the answer is false.
bool ProviderHeaders::special(const char *word) const {
    const auto words = specials();
    return words && words->contains(QLatin1String(word));
}

// Unlike the switches below this one is negated, so global mode is allowed when the header is
// missing.
bool ProviderHeaders::globalModeAllowed() const { return !special("noglobal"); }
bool ProviderHeaders::onlyTun() const { return special("onlytun"); }
bool ProviderHeaders::simpleMode() const { return special("simple"); }
bool ProviderHeaders::widgetEditingDenied() const { return special("denywidgets"); }
bool ProviderHeaders::oneGroup() const { return special("onegroup"); }
bool ProviderHeaders::providerMode() const { return special("providermode"); }
bool ProviderHeaders::noVibration() const { return special("novibrate"); }
bool ProviderHeaders::hideIp() const { return special("hideip"); }
bool ProviderHeaders::noLogo() const { return special("nologo"); }
bool ProviderHeaders::noService() const { return special("noservice"); }

QList<QUrl> ProviderHeaders::fallbackUrlsOf(const QUrl &profileUrl) const {
    QList<QUrl> out;
    for (const QString &host : fallbackHosts()) {
        const auto moved = moveHost(profileUrl, host);
        // A host that leads back to the profile's own origin is no alternative, so it is dropped
        // together with those moveHost refuses.
        if (!moved || sameOrigin(*moved, profileUrl))
            continue;
        const bool repeated =
            std::any_of(out.cbegin(), out.cend(), [&](const QUrl &earlier) { return sameOrigin(*moved, earlier); });
        if (!repeated)
            out.append(*moved);
    }
    return out;
}

// ------------------------------------------------------- profile accessors

ProviderHeaders Profile::headers() const { return ProviderHeaders(providerHeaders()); }

std::optional<QString> Profile::announcement() const { return headers().announcement(); }

} // namespace veltrin
