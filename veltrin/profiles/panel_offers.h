#pragma once

// Structured values a subscription provider sends in its headers: purchase
// links with a showing threshold, a background picture for the panel, and
// view settings the provider asks for; and the rule deciding which
// purchase offers show for a profile at a given moment.

#include "veltrin/enum/enums.h"
#include "veltrin/enum/theme_enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

class Profile;

VELTRIN_ENUM(ProfileOfferKind, buyPlan, buyTraffic)

#define VELTRIN_LINK_OFFER_FIELDS(F, R)                                                                                \
    R(QString, url)                                                                                                    \
    F(std::optional<double>, threshold, std::nullopt)

// A purchase link: shown when at most `threshold` days (plan) or percent
// of the quota (traffic) remain; always without a threshold.
class LinkOffer {
    VELTRIN_RECORD(LinkOffer, VELTRIN_LINK_OFFER_FIELDS)
public:
    // "<web url>[,<number>]"; the text after the last comma is the number.
    static std::optional<LinkOffer> parse(const std::optional<QString> &value);
};

#define VELTRIN_PANEL_BACKGROUND_FIELDS(F, R)                                                                          \
    R(QString, url)                                                                                                    \
    F(std::optional<qint64>, visibility, std::nullopt)

// A background picture; `visibility` (1..100 percent) is how strongly it
// shows through the page's scrim.
class PanelBackground {
    VELTRIN_RECORD(PanelBackground, VELTRIN_PANEL_BACKGROUND_FIELDS)
public:
    // "<web url>[,<integer>]", the integer clamped to 1..100.
    static std::optional<PanelBackground> parse(const std::optional<QString> &value);
};

#define VELTRIN_PROFILE_OFFER_FIELDS(F, R)                                                                             \
    R(ProfileOfferKind, kind)                                                                                          \
    R(QString, url)

class ProfileOffer {
    VELTRIN_RECORD(ProfileOffer, VELTRIN_PROFILE_OFFER_FIELDS)
};

#define VELTRIN_VIEW_REQUEST_FIELDS(F, R)                                                                              \
    F(std::optional<ProxiesType>, proxiesType, std::nullopt)                                                           \
    F(std::optional<ProxiesSortType>, sortType, std::nullopt)                                                          \
    F(std::optional<ProxiesLayout>, layout, std::nullopt)                                                              \
    F(std::optional<ProxiesIconStyle>, iconStyle, std::nullopt)                                                        \
    F(std::optional<ProxyCardType>, cardType, std::nullopt)                                                            \
    F(std::optional<bool>, hideTimeout, std::nullopt)                                                                  \
    F(std::optional<ThemeMode>, themeMode, std::nullopt)                                                               \
    F(std::optional<bool>, floatingNavigationBar, std::nullopt)                                                        \
    F(std::optional<TabAnimation>, tabAnimation, std::nullopt)                                                         \
    F(std::optional<LiquidGlassMode>, liquidGlass, std::nullopt)                                                       \
    F(std::optional<qint64>, primaryColor, std::nullopt)                                                               \
    F(std::optional<ColorStyle>, colorStyle, std::nullopt)                                                             \
    F(std::optional<bool>, pureBlack, std::nullopt)

// View settings a provider asks for; each field is absent unless set.
class ViewRequest {
    VELTRIN_RECORD(ViewRequest, VELTRIN_VIEW_REQUEST_FIELDS)
public:
    // ";"-separated "key:value" items ("proxies.sort:delay; app.black:yes");
    // nothing when no item sets a field.
    static std::optional<ViewRequest> parse(const std::optional<QString> &value);
    bool isEmpty() const;
};

// "true"/"yes"/"1" and "false"/"no"/"0" (already lower-cased).
std::optional<bool> boolWordOf(const QString &word);
// Six or eight hex digits, optionally after "#"; six get an opaque alpha.
std::optional<qint64> colorOf(const QString &text);

// The purchase offers to show for the profile at `now`: plan first.
QList<ProfileOffer> visibleOffersOf(const std::optional<Profile> &profile, const DateTime &now);
// When visibleOffersOf will next change because of time, or nothing.
std::optional<DateTime> nextOfferChange(const std::optional<Profile> &profile, const DateTime &now);

} // namespace veltrin
