/*
 * Converts a proxy group between its stored JSON and the definition a user reads and edits as
 * YAML. `definition` leaves out empty values and options that do not fit the group's type.
 * `withDefinitionYaml` calls it again to learn which keys the user could see, merges the typed
 * text with the stored record on that basis, and decodes the result through `fromJson`. Provider
 * positions are checked against the group's lists both when shown and when edited.
 */
#include "veltrin/config/proxy_group.h"

#include "veltrin/common/snowflake.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/text_form.h"
#include "veltrin/yaml/yaml.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ProxyGroup, VELTRIN_PROXY_GROUP_FIELDS)

namespace {

bool nonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }

std::string utf8(const QString &text) { return text.toStdString(); }

// The keys of the definition that are texts: a YAML number or boolean given
// for them is taken by its text form ("name: 123", "expected-status: 204").
constexpr const char *kTextKeys[] = {"name",           "url",
                                     "filter",         "exclude-filter",
                                     "exclude-type",   "expected-status",
                                     "hash-key",       "default-selected",
                                     "empty-fallback", "icon"};

} // namespace

ProxyGroup ProxyGroup::fromJson(const Json &json) {
    if (!json.is_object())
        return rec::readJson<ProxyGroup>(json); // throws the usual "expected an object"
    Json j = json;
    const auto id = j.find("id");
    // A group stored without an id gets a new one at each reading, so the result has to be saved
    // for the id to last.
    if (id == j.end() || id->is_null())
        j["id"] = Snowflake::buildId();
    // Older groups carry one "include-all" switch for both flags.
    const auto all = j.find("include-all");
    // Only a boolean true counts, and it overrides separate flags that say false.
    if (all != j.end() && all->is_boolean() && all->get<bool>()) {
        j["include-all-proxies"] = true;
        j["include-all-providers"] = true;
    }
    return rec::readJson<ProxyGroup>(j);
}

Json ProxyGroup::toJson() const { return rec::writeJson(*this); }

Json ProxyGroup::definition() const {
    Json out = Json::object();
    out["name"] = utf8(name());
    out["type"] = utf8(wireName(type()));
    if (proxies() && !proxies()->isEmpty())
        out["proxies"] = rec::writeValue(*proxies());
    if (use() && !use()->isEmpty())
        out["use"] = rec::writeValue(*use());
    if (const auto positions = effectiveUsePosition()) {
        Json map = Json::object();
        for (const auto &[provider, position] : *positions)
            map[utf8(provider)] = position;
        out["use-position"] = std::move(map);
    }
    if (nonEmpty(url()))
        out["url"] = utf8(*url());
    if (interval())
        out["interval"] = *interval();
    if (timeout())
        out["timeout"] = *timeout();
    if (maxFailedTimes())
        out["max-failed-times"] = *maxFailedTimes();
    if (nonEmpty(emptyFallback()))
        out["empty-fallback"] = utf8(*emptyFallback());
    if (lazy())
        out["lazy"] = *lazy();
    if (disableUDP())
        out["disable-udp"] = *disableUDP();
    if (nonEmpty(filter()))
        out["filter"] = utf8(*filter());
    if (nonEmpty(excludeFilter()))
        out["exclude-filter"] = utf8(*excludeFilter());
    if (nonEmpty(excludeType()))
        out["exclude-type"] = utf8(*excludeType());
    if (nonEmpty(expectedStatus()))
        out["expected-status"] = utf8(*expectedStatus());
    // Written only when true, unlike `lazy`, `disable-udp` and `hidden`, which appear whenever
    // they are set, even to false.
    if (includeAllProxies().value_or(false))
        out["include-all-proxies"] = true;
    if (includeAllProviders().value_or(false))
        out["include-all-providers"] = true;
    if (hidden())
        out["hidden"] = *hidden();
    if (nonEmpty(icon()))
        out["icon"] = utf8(*icon());
    // A value that does not fit the type stays in the record unseen, and so survives an edit. A
    // tolerance of 50 on a selector group shows again once the type becomes `URLTest`.
    if (type() == GroupType::URLTest && tolerance())
        out["tolerance"] = *tolerance();
    if (type() == GroupType::Selector && nonEmpty(defaultSelected()))
        out["default-selected"] = utf8(*defaultSelected());
    if (type() == GroupType::LoadBalance) {
        if (strategy())
            out["strategy"] = utf8(wireName(*strategy()));
        // An unset strategy also passes this test, so the hash key is then shown.
        if (strategy() != LoadBalanceStrategy::roundRobin && nonEmpty(hashKey()))
            out["hash-key"] = utf8(*hashKey());
    }
    return out;
}

QString ProxyGroup::definitionYaml() const { return QString::fromStdString(writeYaml(definition())); }

ProxyGroup ProxyGroup::withDefinitionYaml(const QString &text) const {
    const Json yamlValue = plainYaml(text.toStdString());
    const auto isMapping = [&yamlValue] {
        if (!yamlValue.is_object())
            return false;
        const auto name = yamlValue.find("name");
        const auto type = yamlValue.find("type");
        // A numeric name such as 123 is let through because it is turned into text further down.
        return name != yamlValue.end() && (name->is_string() || name->is_number()) && type != yamlValue.end() &&
               type->is_string();
    };
    if (!isMapping())
        throw YamlException("Not a proxy group mapping");

    // What the text did not show keeps its value; what it showed is
    // replaced by the text's version, or cleared when the text dropped it.
    const Json shown = definition();
    Json merged = Json::object();
    const Json old = toJson();
    for (auto it = old.begin(); it != old.end(); ++it) {
        // Positions are never carried over from the record, since `definition` may have hidden
        // some that do not fit; they come from the text alone.
        if (it.key() != "use-position" && !shown.contains(it.key()))
            merged[it.key()] = it.value();
    }
    for (auto it = yamlValue.begin(); it != yamlValue.end(); ++it)
        merged[it.key()] = it.value();

    // Runs after the plain copy so that the text form replaces the raw value; null is left as it
    // is.
    for (const char *key : kTextKeys) {
        const auto it = yamlValue.find(key);
        if (it != yamlValue.end() && !it->is_null() && !it->is_string())
            merged[key] = textForm(*it).toStdString();
    }
    // List items are turned into texts too: [1, a] becomes "1" and "a".
    for (const char *key : {"proxies", "use"}) {
        const auto it = yamlValue.find(key);
        if (it != yamlValue.end() && it->is_array()) {
            Json items = Json::array();
            for (const Json &item : *it)
                items.push_back(textForm(item).toStdString());
            merged[key] = std::move(items);
        }
    }
    const auto positions = yamlValue.find("use-position");
    if (positions != yamlValue.end()) {
        Json map; // null unless the value was a map
        if (const auto read = usePositionOf(*positions)) {
            map = Json::object();
            for (const auto &[provider, position] : *read)
                map[provider.toStdString()] = position;
        }
        merged["use-position"] = std::move(map);
    }
    // An id typed in the text is replaced by the group's own, as are the profile id and order
    // below.
    merged["id"] = id();

    const ProxyGroup decoded = fromJson(merged);
    const ProxyGroup kept = decoded.copyWith({.profileId = profileId(), .order = order()});
    // Checked against the new `proxies` and `use`, because the edit may have shortened either
    // list.
    return kept.copyWith({.usePosition = kept.effectiveUsePosition()});
}

std::optional<UsePosition> ProxyGroup::effectiveUsePosition() const {
    if (!use() || !usePosition())
        return std::nullopt;
    const qsizetype count = proxies() ? proxies()->size() : 0;
    UsePosition out;
    // Follows the order of `use` and drops providers not in it. With three proxies and positions
    // a: 1, b: 3, c: -2, b goes because the last index is 2, and c is raised to 0, giving a: 1, c:
    // 0.
    for (const QString &provider : *use()) {
        const qint64 *position = usePosition()->find(provider);
        if (!position || *position >= count)
            continue;
        out.set(provider, std::max<qint64>(*position, 0));
    }
    // Nothing rather than an empty map, so that `definition` leaves the key out.
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

std::optional<UsePosition> usePositionOf(const Json &value, const RenameMap &renames) {
    // Nothing means the value was not a map; a map without usable entries gives an empty result
    // instead.
    if (!value.is_object())
        return std::nullopt;
    UsePosition out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // Goes through the text form, so 2 and "2" read alike, while an entry such as "x" is
        // skipped. With a rename from p to q, p: 2 becomes q: 2.
        const std::optional<qint64> position = parseInteger(textForm(it.value()));
        if (!position)
            continue;
        const QString *renamed = renames.find(key);
        out.set(renamed ? *renamed : key, *position);
    }
    return out;
}

} // namespace veltrin
