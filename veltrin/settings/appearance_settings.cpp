/*
 * Converts stored JSON into the theme, proxies-screen and window records and back, accepting the
 * names and value kinds of earlier layouts. The theme and proxies readers work on a copy of the
 * input: earlier forms are rewritten there as current ones, then the generic record reader decodes
 * the result. The hooks at the end do the same for single keys of the application settings,
 * returning a raw value and leaving its decoding to the caller. Nothing here keeps state besides
 * one constant colour list.
 */
#include "veltrin/settings/appearance_settings.h"

#include "veltrin/records/record_impl.h"
#include "veltrin/records/salvage.h"

namespace veltrin {

namespace {

// Treats a missing key and a stored null alike; the key lookups in the hooks below tell them
// apart.
bool hasValue(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it != object.end() && !it->is_null();
}

// "colorStyle" when the key exists (even null); else the earlier
// "schemeVariant" names mapped onto the current styles.
Json readColorStyle(const Json &object) {
    // The current key wins even when null, so a leftover "schemeVariant" beside it is ignored.
    if (object.contains("colorStyle"))
        return object["colorStyle"];
    const auto legacy = object.find("schemeVariant");
    if (legacy == object.end() || !legacy->is_string())
        return nullptr;
    const std::string &name = legacy->get_ref<const std::string &>();
    if (name == "monochrome")
        return "monochrome";
    if (name == "tonalSpot" || name == "neutral")
        return "soft";
    // An unlisted earlier name gives null instead of its own text, which the strict reader would
    // reject as unknown.
    return nullptr;
}

// Earlier versions stored the glass effect as a switch.
Json readLiquidGlass(const Json &object) {
    const auto it = object.find("liquidGlass");
    if (it == object.end())
        return nullptr;
    // Only a boolean is translated: true becomes "standard", false "none". Anything else passes
    // unchanged, so the record reader still judges it.
    if (it->is_boolean())
        return it->get<bool>() ? "standard" : "none";
    return *it;
}

} // namespace

const QList<qint64> &defaultPrimaryColors() {
    // Built once on the first call, so the returned reference stays valid. The first entry equals
    // kDefaultPrimaryColor.
    static const QList<qint64> colors{
        4278430196LL, // FF03A9F4
        4278221567LL, // FF007AFF
        4291506400LL, // FFCB30E0
        4294913365LL, // FFFF2D55
        4294916156LL, // FFFF383C
        4294937896LL, // FFFF8D28
        4294953984LL, // FFFFCC00
        4281648985LL, // FF34C759
        4287532691LL, // FF8E8E93
    };
    return colors;
}

VELTRIN_RECORD_IMPL(TextScale, VELTRIN_TEXT_SCALE_FIELDS)
VELTRIN_RECORD_JSON_IMPL(TextScale)

// -------------------------------------------------------------------- theme

VELTRIN_RECORD_IMPL(ThemeProps, VELTRIN_THEME_PROPS_FIELDS)

ThemeProps ThemeProps::fromJson(const Json &json) {
    // Must come before the assignments below: indexing a null Json by key turns it into an object,
    // so null would no longer fail here.
    if (!json.is_object())
        return rec::readJson<ThemeProps>(json); // fails with the reader's text
    Json converted = json;
    converted["colorStyle"] = readColorStyle(json);
    converted["liquidGlass"] = readLiquidGlass(json);
    const ThemeProps read = rec::readJson<ThemeProps>(converted);
    // Looks at the stored object, not the decoded record, because the record's default colour
    // would hide that the key was absent or null.
    if (!hasValue(json, "primaryColor"))
        return read.copyWith({.primaryColor = std::nullopt});
    return read;
}

ThemeProps ThemeProps::safeFromJson(const Json &json) {
    if (json.is_null())
        return ThemeProps();
    // Salvaging decodes through the strict reader, so earlier forms are converted there too.
    return decodeSalvaging(QStringLiteral("theme settings"), json, [](const Json &j) { return fromJson(j); });
}

Json ThemeProps::toJson() const { return rec::writeJson(*this); }

// ------------------------------------------------------------ proxies style

ProxyCardType proxyCardTypeSafeFromJson(const Json &value) {
    if (!value.is_string())
        return ProxyCardType::standard;
    const std::string &name = value.get_ref<const std::string &>();
    if (name == "loose" || name == "expand")
        return ProxyCardType::loose;
    if (name == "compact" || name == "min")
        return ProxyCardType::compact;
    if (name == "oneline")
        return ProxyCardType::oneline;
    return ProxyCardType::standard;
}

ProxiesIconStyle proxiesIconStyleSafeFromJson(const Json &value) {
    if (!value.is_string())
        return ProxiesIconStyle::filled;
    const std::string &name = value.get_ref<const std::string &>();
    if (name == "plain" || name == "icon")
        return ProxiesIconStyle::plain;
    if (name == "hidden" || name == "none")
        return ProxiesIconStyle::hidden;
    return ProxiesIconStyle::filled;
}

VELTRIN_RECORD_IMPL(ProxiesStyleProps, VELTRIN_PROXIES_STYLE_PROPS_FIELDS)

ProxiesStyleProps ProxiesStyleProps::fromJson(const Json &json) {
    if (json.is_null())
        return ProxiesStyleProps();
    if (!json.is_object())
        return rec::readJson<ProxiesStyleProps>(json);
    Json converted = json;
    // The value goes through the enum and back to its current name: a stored "icon" becomes the
    // name of plain, and a number that of filled. Null is left to the record reader.
    if (hasValue(json, "iconStyle"))
        converted["iconStyle"] = wireName(proxiesIconStyleSafeFromJson(json["iconStyle"])).toStdString();
    if (hasValue(json, "cardType"))
        converted["cardType"] = wireName(proxyCardTypeSafeFromJson(json["cardType"])).toStdString();
    return rec::readJson<ProxiesStyleProps>(converted);
}

Json ProxiesStyleProps::toJson() const { return rec::writeJson(*this); }

// ------------------------------------------------------------------- window

VELTRIN_RECORD_IMPL(WindowProps, VELTRIN_WINDOW_PROPS_FIELDS)

WindowProps WindowProps::fromJson(const Json &json) {
    if (json.is_null())
        return WindowProps();
    return rec::readJson<WindowProps>(json);
}

Json WindowProps::toJson() const { return rec::writeJson(*this); }

std::optional<QSizeF> WindowProps::savedSize() const {
    // Negated comparisons also reject NaN, which a plain "<= 0" test would let through.
    if (!(width() > 0) || !(height() > 0))
        return std::nullopt;
    return QSizeF(width(), height());
}

// The fallback replaces both sides together: a stored 800 x 0 gives 450 x 900, not 800 x 900.
QSizeF WindowProps::size() const { return savedSize().value_or(QSizeF(kFallbackWidth, kFallbackHeight)); }

// ------------------------------------------------- application settings hooks

Json readSidebarExpanded(const Json &object) {
    // The earlier "showLabel" is handed on whatever its kind, unlike "isAnimateToPage" below,
    // where a non-boolean gives null.
    if (object.contains("sidebarExpanded"))
        return object["sidebarExpanded"];
    const auto legacy = object.find("showLabel");
    return legacy == object.end() ? Json() : *legacy;
}

Json readTabAnimation(const Json &object) {
    if (object.contains("tabAnimation"))
        return object["tabAnimation"];
    const auto legacy = object.find("isAnimateToPage");
    if (legacy == object.end() || !legacy->is_boolean())
        return nullptr;
    return legacy->get<bool>() ? "slide" : "fade";
}

} // namespace veltrin
