/*
 * Turns structured column values into JSON text and back. Writers build a Json value, directly or
 * through the type's toJson, and dump it without whitespace. Readers send the text through
 * parseColumnOfKind, which limits nesting and checks the outermost shape before element code runs.
 * Failures below that point are raised as JsonReadError with the place of the bad element. Whether
 * such an error ends in a default or reaches the caller depends on whether the reader wraps its
 * decoding in decodeOrRestoreDefault. No state is kept between calls.
 */
#include "veltrin/database/converters.h"

#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/records/record.h"
#include "veltrin/records/salvage.h"

namespace veltrin {

namespace {

QString compactJsonText(const Json &json) { return QString::fromStdString(json.dump()); }

// Parses column text; a stored value nests no deeper than any JSON from
// outside may.
Json parseColumnJson(const QString &text) { return parseBoundedJson(text.toStdString()); }

// Parses the text and insists on the outermost kind: an object when `object` is true, an array
// otherwise. Valid JSON of the wrong kind, such as `[]` for a map, throws just as malformed text
// does, so callers can index or iterate the result without checking again.
Json parseColumnOfKind(const QString &text, bool object) {
    Json json = parseColumnJson(text);
    if (object ? !json.is_object() : !json.is_array())
        throw JsonReadError(object ? QStringLiteral("expected an object, found ") + QString::fromUtf8(json.type_name())
                                   : QStringLiteral("expected a list, found ") + QString::fromUtf8(json.type_name()));
    return json;
}

// Refuses numbers, booleans and null instead of converting them; `where` becomes the start of the
// error text, so the message names the bad element.
QString textMember(const Json &value, const QString &where) {
    if (!value.is_string())
        throw JsonReadError(where + QStringLiteral(": expected a text, found ") + QString::fromUtf8(value.type_name()));
    return QString::fromStdString(value.get<std::string>());
}

// One element that is not a text fails the whole list: for `["a", 5]` the error starts with `[1]`,
// and no partial list is returned.
QStringList textsOf(const QString &text) {
    const Json json = parseColumnOfKind(text, false);
    QStringList out;
    out.reserve(qsizetype(json.size()));
    for (std::size_t i = 0; i < json.size(); ++i)
        out.append(textMember(json[i], u'[' + QString::number(i) + u']'));
    return out;
}

Json textArray(const QStringList &values) {
    Json array = Json::array();
    for (const QString &v : values)
        array.push_back(v.toStdString());
    return array;
}

} // namespace

QString StringMapConverter::toSql(const OrderedMap<QString> &value) {
    Json object = Json::object();
    for (const auto &[key, text] : value)
        object[key.toStdString()] = text.toStdString();
    return compactJsonText(object);
}

OrderedMap<QString> StringMapConverter::fromSql(const QString &text) {
    return decodeOrRestoreDefault(
        QStringLiteral("string map"),
        [&] {
            const Json json = parseColumnOfKind(text, true);
            OrderedMap<QString> out;
            for (auto it = json.begin(); it != json.end(); ++it) {
                // The key doubles as the place named in the error when its value is not a text.
                const QString key = QString::fromStdString(it.key());
                out.set(key, textMember(it.value(), key));
            }
            return out;
        },
        [] { return OrderedMap<QString>(); });
}

QString StringListConverter::toSql(const QStringList &value) { return compactJsonText(textArray(value)); }

QStringList StringListConverter::fromSql(const QString &text) {
    return decodeOrRestoreDefault(
        QStringLiteral("string list"), [&] { return textsOf(text); }, [] { return QStringList(); });
}

// The values are written in the set's own order, so the array carries that order back to the
// reader.
QString StringSetConverter::toSql(const OrderedSet<QString> &value) {
    return compactJsonText(textArray(value.values()));
}

OrderedSet<QString> StringSetConverter::fromSql(const QString &text) {
    // What an empty set is written as: no parse for it.
    if (text == QLatin1StringView("[]"))
        return OrderedSet<QString>();
    return decodeOrRestoreDefault(
        QStringLiteral("string set"), [&] { return OrderedSet<QString>(textsOf(text)); },
        [] { return OrderedSet<QString>(); });
}

QString JsonMapConverter::toSql(const Json &value) { return compactJsonText(value); }

// No default is tried here: malformed text or a JSON value other than an object throws to the
// caller.
Json JsonMapConverter::fromSql(const QString &text) { return parseColumnOfKind(text, true); }

QString IconSetIconsConverter::toSql(const QList<IconSetIcon> &value) {
    Json array = Json::array();
    for (const IconSetIcon &icon : value)
        array.push_back(icon.toJson());
    return compactJsonText(array);
}

QList<IconSetIcon> IconSetIconsConverter::fromSql(const QString &text) {
    const Json json = parseColumnOfKind(text, false);
    QList<IconSetIcon> out;
    out.reserve(qsizetype(json.size()));
    for (std::size_t i = 0; i < json.size(); ++i) {
        // The shape is checked before fromJson so that the error can carry the index; one bad icon
        // makes the whole column fail.
        if (!json[i].is_object())
            throw JsonReadError(u'[' + QString::number(i) + QStringLiteral("]: expected an object, found ") +
                                QString::fromUtf8(json[i].type_name()));
        out.append(IconSetIcon::fromJson(json[i]));
    }
    return out;
}

QString IpQualityConverter::toSql(const IpQuality &value) { return compactJsonText(value.toJson()); }

IpQuality IpQualityConverter::fromSql(const QString &text) {
    return IpQuality::fromJson(parseColumnOfKind(text, true));
}

std::optional<QString> ProfileOverridesConverter::toSql(const std::optional<ProfileOverrides> &value) {
    // Default overrides are stored like absent ones, so a value equal to ProfileOverrides() comes
    // back as nullopt, not as an empty object.
    if (!value || *value == ProfileOverrides())
        return std::nullopt;
    return compactJsonText(value->toJson());
}

std::optional<ProfileOverrides> ProfileOverridesConverter::fromSql(const std::optional<QString> &text) {
    // NULL is an ordinary stored value, so it returns before the salvage path; only text that is
    // present can count as damaged.
    if (!text)
        return std::nullopt;
    return decodeOrRestoreDefault(
        QStringLiteral("profile overrides"),
        [&]() -> std::optional<ProfileOverrides> {
            return ProfileOverrides::safeFromJson(parseColumnOfKind(*text, true));
        },
        []() -> std::optional<ProfileOverrides> { return std::nullopt; });
}

std::optional<QString> SubscriptionInfoConverter::toSql(const std::optional<SubscriptionInfo> &value) {
    if (!value)
        return std::nullopt;
    return compactJsonText(value->toJson());
}

std::optional<SubscriptionInfo> SubscriptionInfoConverter::fromSql(const std::optional<QString> &text) {
    if (!text)
        return std::nullopt;
    return decodeOrRestoreDefault(
        QStringLiteral("subscription info"),
        [&]() -> std::optional<SubscriptionInfo> { return SubscriptionInfo::fromJson(parseColumnOfKind(*text, true)); },
        []() -> std::optional<SubscriptionInfo> { return std::nullopt; });
}

} // namespace veltrin
