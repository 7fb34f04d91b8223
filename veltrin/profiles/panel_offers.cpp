/*
 * Turns provider header values into typed records and decides from them which purchase offers a
 * profile shows. The parse functions share one pattern: a missing or unusable value gives nothing,
 * while an unreadable number or view item costs just itself. Links and backgrounds go through a
 * common split into URL and number; view items are gathered in a patch laid over an empty request.
 * visibleOffersOf weighs the parsed thresholds against expiry and quota, and nextOfferChange runs
 * the same day arithmetic backwards to find when the plan offer's state turns. Nothing is
 * remembered between calls, and the caller passes in the current time.
 */
#include "veltrin/profiles/panel_offers.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/profiles/header_values.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/provider_headers.h"
#include "veltrin/records/record_impl.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace veltrin {

VELTRIN_ENUM_TABLE(ProfileOfferKind)

namespace {

// A header value "<web url>[,<number>]": the text after the last comma is
// the number. Nothing without a value or with no web URL before the comma.
struct UrlWithNumber {
    QString url;
    // Set as soon as a comma is found, possibly to an empty text; whether it reads as a number is
    // left to the callers.
    std::optional<QString> number;
};

std::optional<UrlWithNumber> urlWithNumber(const std::optional<QString> &value) {
    if (!value)
        return std::nullopt;
    // Cutting at the last comma lets the URL hold commas of its own: a value ending in
    // "?ids=1,2,7" keeps "?ids=1,2" in the URL and yields 7.
    const qsizetype comma = value->lastIndexOf(u',');
    UrlWithNumber parts;
    if (comma < 0) {
        parts.url = value->trimmed();
    } else {
        parts.url = value->left(comma).trimmed();
        parts.number = value->mid(comma + 1).trimmed();
    }
    if (!isUrl(parts.url))
        return std::nullopt;
    return parts;
}

constexpr qint64 kDayMs = 86400000LL;
// The same bound as kMaxExpireSeconds, in milliseconds: 8640000000000 * 1000.
constexpr qint64 kMaxDateMs = 8640000000000000LL;

} // namespace

VELTRIN_RECORD_IMPL(LinkOffer, VELTRIN_LINK_OFFER_FIELDS)

std::optional<LinkOffer> LinkOffer::parse(const std::optional<QString> &value) {
    const auto parts = urlWithNumber(value);
    if (!parts)
        return std::nullopt;
    // Stays absent when the number is missing or unreadable, and visibleOffersOf shows an offer
    // without a threshold whatever the expiry or quota.
    std::optional<double> threshold;
    if (parts->number)
        threshold = headervalues::parseFiniteDouble(*parts->number);
    return LinkOffer({.url = parts->url, .threshold = threshold});
}

VELTRIN_RECORD_IMPL(PanelBackground, VELTRIN_PANEL_BACKGROUND_FIELDS)

std::optional<PanelBackground> PanelBackground::parse(const std::optional<QString> &value) {
    const auto parts = urlWithNumber(value);
    if (!parts)
        return std::nullopt;
    std::optional<qint64> visibility;
    if (parts->number) {
        // Out-of-range integers move to the nearest bound, 250 to 100 and 0 or -5 to 1; text that
        // is no integer leaves the visibility absent.
        if (const auto n = headervalues::parseInteger(*parts->number))
            visibility = std::clamp<qint64>(*n, 1, 100);
    }
    return PanelBackground({.url = parts->url, .visibility = visibility});
}

VELTRIN_RECORD_IMPL(ProfileOffer, VELTRIN_PROFILE_OFFER_FIELDS)

// ------------------------------------------------------------- view request

VELTRIN_RECORD_IMPL(ViewRequest, VELTRIN_VIEW_REQUEST_FIELDS)

std::optional<bool> boolWordOf(const QString &word) {
    if (word == QLatin1String("true") || word == QLatin1String("yes") || word == QLatin1String("1"))
        return true;
    if (word == QLatin1String("false") || word == QLatin1String("no") || word == QLatin1String("0"))
        return false;
    // An unknown word is kept apart from false, so that setIf leaves the field untouched.
    return std::nullopt;
}

std::optional<qint64> colorOf(const QString &text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-F]{6}([0-9A-F]{2})?$"));
    QString digits = text;
    const qsizetype hash = digits.indexOf(u'#');
    if (hash >= 0)
        digits.remove(hash, 1);
    // The pattern lists capital letters only, while ViewRequest::parse hands over lower-cased
    // text.
    digits = digits.toUpper();
    if (!hex.match(digits).hasMatch())
        return std::nullopt;
    // Alpha takes the top byte, so "#0a0b0c" becomes "FF0A0B0C".
    if (digits.size() == 6)
        digits.prepend(QStringLiteral("FF"));
    // Eight hex digits just fit an unsigned 32-bit number; widening to 64 bits keeps colours with
    // a high alpha positive.
    return qint64(digits.toUInt(nullptr, 16));
}

namespace {

// The value among `names` (exact lower-case match), positionally mapped.
template <typename E>
std::optional<E> pick(const QString &value, std::initializer_list<std::pair<const char *, E>> names) {
    for (const auto &[name, e] : names) {
        if (value == QLatin1String(name))
            return e;
    }
    return std::nullopt;
}

// Writes only a value that was understood. A later valid item therefore replaces an earlier one,
// while a later unknown word does not erase it: "app.theme:dark; app.theme:blue" stays dark.
template <typename T> void setIf(rec::Given<std::optional<T>> &field, const std::optional<T> &value) {
    if (value)
        field = *value;
}

} // namespace

std::optional<ViewRequest> ViewRequest::parse(const std::optional<QString> &value) {
    if (!value)
        return std::nullopt;
    // Collects the fields that were named and understood; those left out of the patch keep the
    // absent state of the default request.
    Patch p;
    for (const QString &item : value->split(u';')) {
        // The first colon ends the key, so further colons belong to the value.
        const qsizetype colon = item.indexOf(u':');
        if (colon < 0)
            continue;
        // Key and value are both lower-cased because the comparisons below are exact, with
        // lower-case names.
        const QString key = item.left(colon).trimmed().toLower();
        const QString v = item.mid(colon + 1).trimmed().toLower();
        if (key.startsWith(QLatin1String("proxies."))) {
            // Skips the 8 characters of "proxies."; the number must follow the prefix if that
            // changes.
            const QString name = key.mid(8);
            if (name == QLatin1String("type"))
                setIf(p.proxiesType, pick<ProxiesType>(v, {{"tab", ProxiesType::tab}, {"list", ProxiesType::list}}));
            else if (name == QLatin1String("sort"))
                setIf(p.sortType, pick<ProxiesSortType>(v, {{"none", ProxiesSortType::none},
                                                            {"delay", ProxiesSortType::delay},
                                                            {"name", ProxiesSortType::name}}));
            else if (name == QLatin1String("layout"))
                setIf(p.layout, pick<ProxiesLayout>(v, {{"loose", ProxiesLayout::loose},
                                                        {"standard", ProxiesLayout::standard},
                                                        {"tight", ProxiesLayout::tight}}));
            else if (name == QLatin1String("icon"))
                setIf(p.iconStyle, pick<ProxiesIconStyle>(v, {{"filled", ProxiesIconStyle::filled},
                                                              {"plain", ProxiesIconStyle::plain},
                                                              {"hidden", ProxiesIconStyle::hidden}}));
            else if (name == QLatin1String("card"))
                setIf(p.cardType, pick<ProxyCardType>(v, {{"loose", ProxyCardType::loose},
                                                          {"standard", ProxyCardType::standard},
                                                          {"compact", ProxyCardType::compact},
                                                          {"oneline", ProxyCardType::oneline}}));
            else if (name == QLatin1String("hidetimeout"))
                setIf(p.hideTimeout, boolWordOf(v));
        } else if (key.startsWith(QLatin1String("app."))) {
            // Skips the 4 characters of "app.". An unknown name in either group matches no branch
            // and is ignored.
            const QString name = key.mid(4);
            if (name == QLatin1String("theme"))
                setIf(p.themeMode,
                      pick<ThemeMode>(
                          v, {{"auto", ThemeMode::system}, {"light", ThemeMode::light}, {"dark", ThemeMode::dark}}));
            else if (name == QLatin1String("navbar"))
                setIf(p.floatingNavigationBar, pick<bool>(v, {{"floating", true}, {"docked", false}}));
            else if (name == QLatin1String("tabs"))
                setIf(p.tabAnimation,
                      pick<TabAnimation>(v, {{"slide", TabAnimation::slide}, {"fade", TabAnimation::fade}}));
            else if (name == QLatin1String("glass"))
                setIf(p.liquidGlass, pick<LiquidGlassMode>(v, {{"none", LiquidGlassMode::none},
                                                               {"standard", LiquidGlassMode::standard},
                                                               {"ultra", LiquidGlassMode::ultra}}));
            else if (name == QLatin1String("color"))
                setIf(p.primaryColor, colorOf(v));
            else if (name == QLatin1String("style"))
                setIf(p.colorStyle, pick<ColorStyle>(v, {{"vivid", ColorStyle::vivid},
                                                         {"tinted", ColorStyle::tinted},
                                                         {"soft", ColorStyle::soft},
                                                         {"monochrome", ColorStyle::monochrome}}));
            else if (name == QLatin1String("black"))
                setIf(p.pureBlack, boolWordOf(v));
        }
    }
    // An empty request is reported as nothing, so a header with only unknown items looks the same
    // to the caller as no header.
    const ViewRequest request = ViewRequest().copyWith(p);
    if (request.isEmpty())
        return std::nullopt;
    return request;
}

// Compares with a default record instead of naming the fields, so a field added to the list needs
// no change here.
bool ViewRequest::isEmpty() const { return *this == ViewRequest(); }

// ------------------------------------------------------------------- offers

QList<ProfileOffer> visibleOffersOf(const std::optional<Profile> &profile, const DateTime &now) {
    if (!profile)
        return {};
    const ProviderHeaders headers = profile->headers();
    const std::optional<SubscriptionInfo> &info = profile->subscriptionInfo();
    QList<ProfileOffer> out;
    if (const auto plan = headers.buyPlan()) {
        // Without a threshold the offer shows at once. With one it stays hidden unless an expiry
        // is known, since there are no remaining days to compare.
        bool show = !plan->threshold();
        if (!show && info && info->expire() > 0) {
            const qint64 leftMs = info->expire() * 1000 - now.millisecondsSinceEpoch();
            // With 3 days and 23 hours left this gives 3, so a threshold of 3 already shows the
            // offer. After the expiry the count is 0 and then negative, which keeps the offer
            // visible for thresholds of 0 and above.
            const qint64 days = leftMs / kDayMs; // truncated toward zero
            show = double(days) <= *plan->threshold();
        }
        if (show)
            out.append(ProfileOffer({.kind = ProfileOfferKind::buyPlan, .url = plan->url()}));
    }
    if (const auto traffic = headers.buyTraffic()) {
        bool show = !traffic->threshold();
        // A quota of at least 1 is required because it is the divisor below; with a threshold but
        // no quota the offer stays hidden.
        if (!show && info && info->total() >= 1) {
            // The sums run in double so that large counters cannot overflow, and overuse counts as
            // 0 remaining. For total 100, upload 20 and download 70, 10 remain, which is 10
            // percent and meets a threshold of 10.
            const double remaining =
                std::max(double(info->total()) - double(info->upload()) - double(info->download()), 0.0);
            show = remaining / double(info->total()) * 100.0 <= *traffic->threshold();
        }
        if (show)
            out.append(ProfileOffer({.kind = ProfileOfferKind::buyTraffic, .url = traffic->url()}));
    }
    return out;
}

std::optional<DateTime> nextOfferChange(const std::optional<Profile> &profile, const DateTime &now) {
    if (!profile || !profile->subscriptionInfo() || profile->subscriptionInfo()->expire() <= 0)
        return std::nullopt;
    // The plan offer alone is considered, because the traffic offer depends on counters and not on
    // the clock.
    const auto plan = profile->headers().buyPlan();
    if (!plan || !plan->threshold())
        return std::nullopt;
    // Bounds the value before the conversion to an integer: 100000001 days in milliseconds is
    // about 8.64e15, well within 64 bits.
    const double threshold = std::clamp(*plan->threshold(), -100000000.0, 100000000.0);
    // Days are counted whole, so a threshold of 3.5 acts like 3 and the turn lies where exactly 4
    // days remain: floor gives 3, plus 1, times a day, taken off the expiry.
    const qint64 candidate =
        profile->subscriptionInfo()->expire() * 1000 - (qint64(std::floor(threshold)) + 1) * kDayMs;
    // The limit also protects the conversion to microseconds below: 8.64e15 * 1000 is 8.64e18,
    // still under the 64-bit maximum of about 9.22e18.
    if (candidate > kMaxDateMs || candidate < -kMaxDateMs)
        return std::nullopt;
    // A moment already reached leaves no later change to report, as the plan offer stays shown
    // once the days have run down.
    if (candidate <= now.millisecondsSinceEpoch())
        return std::nullopt;
    return DateTime::fromMicrosecondsSinceEpoch(candidate * 1000, false);
}

} // namespace veltrin
