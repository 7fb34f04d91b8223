#pragma once

// How the interface looks and where its window was: theme, proxies-screen
// presentation and the last normal window geometry. The readers accept the
// names and keys that earlier versions stored.

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/enum/theme_enums.h"
#include "veltrin/records/record.h"

#include <QSizeF>

namespace veltrin {

// ARGB FF03A9F4: the seed colour of a new settings record.
inline constexpr qint64 kDefaultPrimaryColor = 4278430196LL;

// The nine seed colours offered on the theme screen, as ARGB integers.
const QList<qint64> &defaultPrimaryColors();

#define VELTRIN_TEXT_SCALE_FIELDS(F, R)                                                                                \
    F(bool, enable, false)                                                                                             \
    F(double, scale, 1.0)

class TextScale {
    VELTRIN_RECORD(TextScale, VELTRIN_TEXT_SCALE_FIELDS)
    VELTRIN_RECORD_JSON(TextScale)
};

#define VELTRIN_THEME_PROPS_FIELDS(F, R)                                                                               \
    F(std::optional<qint64>, primaryColor, kDefaultPrimaryColor)                                                       \
    F(QList<qint64>, primaryColors, defaultPrimaryColors())                                                            \
    F(ThemeMode, themeMode, ThemeMode::system)                                                                         \
    F(ColorStyle, colorStyle, ColorStyle::vivid)                                                                       \
    F(bool, pureBlack, false)                                                                                          \
    F(LiquidGlassMode, liquidGlass, LiquidGlassMode::none)                                                             \
    F(TextScale, textScale, {})                                                                                        \
    F(std::optional<QString>, fontFamily, std::nullopt, field::key("systemFontFamily"))

// A missing `primaryColor` in a stored object means "follow the system's
// accent colour" (none), unlike a new record, which carries FF03A9F4.
class ThemeProps {
    VELTRIN_RECORD(ThemeProps, VELTRIN_THEME_PROPS_FIELDS)
public:
    // Strict: fails on a value of the wrong kind or an unknown name. Earlier
    // forms ("schemeVariant", boolean "liquidGlass") are converted first.
    static ThemeProps fromJson(const Json &json);
    // Null gives the defaults; an object is salvaged with the label "theme
    // settings". A value that is no object fails.
    static ThemeProps safeFromJson(const Json &json);
    Json toJson() const;
};

// Earlier card and icon names read as their current values; anything
// unrecognised (also a non-text value) reads as the default.
ProxyCardType proxyCardTypeSafeFromJson(const Json &value);
ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json &value);

#define VELTRIN_PROXIES_STYLE_PROPS_FIELDS(F, R)                                                                       \
    F(ProxiesType, type, ProxiesType::list)                                                                            \
    F(ProxiesSortType, sortType, ProxiesSortType::none)                                                                \
    F(ProxiesLayout, layout, ProxiesLayout::standard)                                                                  \
    F(ProxiesIconStyle, iconStyle, ProxiesIconStyle::filled)                                                           \
    F(ProxyCardType, cardType, ProxyCardType::standard)                                                                \
    F(bool, hideTimeoutProxies, false)

class ProxiesStyleProps {
    VELTRIN_RECORD(ProxiesStyleProps, VELTRIN_PROXIES_STYLE_PROPS_FIELDS)
public:
    // Null gives the defaults; "iconStyle" and "cardType" never fail.
    static ProxiesStyleProps fromJson(const Json &json);
    Json toJson() const;
};

#define VELTRIN_WINDOW_PROPS_FIELDS(F, R)                                                                              \
    F(double, width, 0.0)                                                                                              \
    F(double, height, 0.0)                                                                                             \
    F(std::optional<double>, top, std::nullopt)                                                                        \
    F(std::optional<double>, left, std::nullopt)                                                                       \
    F(std::optional<double>, scale, std::nullopt)

// The last normal (not maximised, full-screen or minimised) window.
class WindowProps {
    VELTRIN_RECORD(WindowProps, VELTRIN_WINDOW_PROPS_FIELDS)
public:
    static constexpr double kFallbackWidth = 450;
    static constexpr double kFallbackHeight = 900;

    // Null gives width and height 0 and no position.
    static WindowProps fromJson(const Json &json);
    Json toJson() const;

    // width x height, or nothing when either side is not positive.
    std::optional<QSizeF> savedSize() const;
    // savedSize, or 450 x 900.
    QSizeF size() const;
    // Placement uses the position only when both edges are known.
    bool hasPosition() const { return top().has_value() && left().has_value(); }
};

// Read hooks of the application settings for keys that earlier versions
// stored under other names; each takes the whole stored settings object
// and gives the raw value to decode (null for none).
Json readSidebarExpanded(const Json &object);
Json readTabAnimation(const Json &object);

} // namespace veltrin
