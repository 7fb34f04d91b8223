/*
 * Converts a settings object of the oldest layout into one of today's layout plus records for the
 * database. migrateLegacyConfig() edits the object in place, section by section: settings groups,
 * scripts, global rules, then profiles. The order matters because the sections share one
 * LegacyIdMap, and a reference resolves only when the item it names has already been given its new
 * id. Script and profile files are written during the pass, while records are collected in lists
 * and handed back together at the end. oldToNowTask() runs the same conversion in a worker on its
 * own copy of the settings.
 */
#include "veltrin/migration/legacy_config.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/common/worker.h"
#include "veltrin/config/rule.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <filesystem>

namespace veltrin {

namespace {

// Owned-settings keys that the old switches in "appSetting" stood for.
const QStringList &networkOwnedKeys() {
    static const QStringList keys{QStringLiteral("clash.ipv6"), QStringLiteral("clash.allow-lan"),
                                  QStringLiteral("clash.mixed-port"), QStringLiteral("clash.find-process-mode"),
                                  QStringLiteral("clash.tun.stack")};
    return keys;
}

const QStringList &providerOwnedKeys() {
    static const QStringList keys{QStringLiteral("app.minimizeOnExit"),  QStringLiteral("app.autoLaunch"),
                                  QStringLiteral("app.silentLaunch"),    QStringLiteral("app.autoRun"),
                                  QStringLiteral("app.autoCheckUpdate"), QStringLiteral("app.openLogs"),
                                  QStringLiteral("app.closeConnections")};
    return keys;
}

// The caller must have checked is_string() first, because get<std::string>() throws on any other
// kind of value.
QString legacyText(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

// The member, or null when the object lacks it.
Json memberOrNull(const Json &object, const char *key) {
    // A value that is not an object also yields null, so lookups can be chained without testing
    // each level. The result is a copy: it stays valid while the settings object is being changed,
    // and changing it does not touch the original.
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? Json(nullptr) : *it;
}

// Only a real boolean counts: a missing key, null, the number 1 and the text "true" all read as
// false.
bool isExactlyTrue(const Json &object, const char *key) {
    const Json value = memberOrNull(object, key);
    return value.is_boolean() && value.get<bool>();
}

[[noreturn]] void failLegacyItem(const QString &place, const QString &what) {
    JsonReadError error(what);
    error.prefixPath(place);
    throw error;
}

// The id of a rule or added rule, which must be a text.
QString requiredTextId(const Json &item, const QString &place) {
    // Only the kind is checked, so an empty text passes and gets a new id like any other.
    if (!item.is_object())
        failLegacyItem(place, QStringLiteral("expected an object"));
    const Json id = memberOrNull(item, "id");
    if (!id.is_string())
        failLegacyItem(place + QStringLiteral(".id"), QStringLiteral("expected a text"));
    return legacyText(id);
}

// A rule's "value": null reads as the empty text.
QString ruleValueText(const Json &item, const QString &place) {
    // Both callers run requiredTextId() on the item first, so by now it is known to be an object
    // and null means a missing or null "value".
    const Json value = memberOrNull(item, "value");
    if (value.is_null())
        return {};
    if (!value.is_string())
        failLegacyItem(place + QStringLiteral(".value"), QStringLiteral("expected a text"));
    return legacyText(value);
}

// An old profile id is used as a file name: it must name one entry.
bool isUsableProfileId(const Json &id) {
    if (!id.is_string())
        return false;
    const QString text = legacyText(id);
    // The id becomes part of a path below "profiles", so separators and the two directory names
    // are refused: "a.b" passes, "../a" and ".." do not. A NUL is refused because it would end the
    // name early in the system's file calls.
    return !text.isEmpty() && text != u"." && text != u".." && !text.contains(u'/') && !text.contains(u'\\') &&
           !text.contains(QChar(0));
}

// "scripts/<id>.js" or "profiles/<id>.yaml" below `base`.
QString belowBase(const QString &base, const QString &dir, const QString &name) {
    return base + u'/' + dir + u'/' + name;
}

// symlink_status() does not follow links, so a link gives false even when it points to a regular
// file. A missing file or a failed query gives false as well, without an exception.
bool isRegularFileNoLink(const QString &path) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), ec);
    return !ec && std::filesystem::is_regular_file(status);
}

class LegacyIdMap {
public:
    // Allocates on first sight and repeats the answer afterwards: asking for "a" twice takes one
    // id from the generator, not two.
    qint64 idOf(const QString &old) {
        const auto it = ids_.constFind(old);
        if (it != ids_.constEnd())
            return *it;
        const qint64 fresh = snowflake().id();
        ids_.insert(old, fresh);
        return fresh;
    }
    // Looks up without allocating, so a reference to something never converted gives nothing
    // instead of a fresh id that no record carries.
    std::optional<qint64> find(const Json &old) const {
        if (!old.is_string())
            return std::nullopt;
        const auto it = ids_.constFind(legacyText(old));
        return it == ids_.constEnd() ? std::nullopt : std::optional<qint64>(*it);
    }

private:
    QHash<QString, qint64> ids_;
};

Json idJson(std::optional<qint64> id) { return id ? Json(*id) : Json(nullptr); }

} // namespace

bool isLegacyMatchRule(const Json &item) {
    // The id passed to the parser is a mere filler, since only the action of the parsed rule is
    // looked at.
    const Json value = memberOrNull(item, "value");
    return value.is_string() && Rule::parse(legacyText(value), 0).ruleAction() == RuleAction::MATCH;
}

std::optional<Json> overwriteOfOverrideData(const Json &overrideData, const QString &matchId) {
    if (!isExactlyTrue(overrideData, "enable"))
        return std::nullopt;
    const Json rule = memberOrNull(overrideData, "rule");
    if (!rule.is_object())
        return std::nullopt;
    // Any type other than "override", a missing one included, is treated as a list of added rules
    // and gets no catch-all.
    const Json type = memberOrNull(rule, "type");
    const bool isOverride = type.is_string() && type.get<std::string>() == "override";
    const Json listed = memberOrNull(rule, isOverride ? "overrideRules" : "addedRules");
    // A missing or malformed list counts as empty, so an enabled override without rules still ends
    // up with one rule, the catch-all appended below.
    Json rules = listed.is_array() ? listed : Json::array();
    if (isOverride &&
        std::none_of(rules.begin(), rules.end(), [](const Json &item) { return isLegacyMatchRule(item); }))
        rules.push_back(Json{{"id", matchId.toStdString()}, {"value", "MATCH,DIRECT"}});
    return Json{{"type", "standard"}, {"standardOverwrite", Json{{"addedRules", std::move(rules)}}}};
}

MigrationData migrateLegacyConfig(Json &configMap, const QString &sourcePath, const QString &targetPath) {
    if (!configMap.is_object())
        failLegacyItem(QStringLiteral("config"), QStringLiteral("expected an object"));
    LegacyIdMap idMap;

    // Access control moved into the VPN settings.
    if (configMap.contains("accessControl") && configMap["accessControl"].is_object()) {
        // These copies build on each other: the top-level switch goes into accessControl, that
        // goes into vpnProps, and the next step copies it on as accessControlProps. In another
        // order the switch would be lost on the way.
        configMap["accessControl"]["enable"] = memberOrNull(configMap, "isAccessControl");
        if (configMap.contains("vpnProps") && configMap["vpnProps"].is_object())
            configMap["vpnProps"]["accessControl"] = configMap["accessControl"];
    }
    // Without a top-level accessControl, this takes whatever vpnProps already held under that key,
    // or null.
    if (configMap.contains("vpnProps") && configMap["vpnProps"].is_object())
        configMap["vpnProps"]["accessControlProps"] = memberOrNull(configMap["vpnProps"], "accessControl");

    configMap["davProps"] = memberOrNull(configMap, "dav");

    Json appSetting = memberOrNull(configMap, "appSetting");
    if (!appSetting.is_object())
        appSetting = Json::object();
    // Copied only when present, so that a restoreStrategy already in the object is not overwritten
    // with null.
    if (const Json recovery = memberOrNull(appSetting, "recoveryStrategy"); !recovery.is_null())
        appSetting["restoreStrategy"] = recovery;
    QStringList owned;
    if (const Json listed = memberOrNull(appSetting, "ownedSettings"); listed.is_array()) {
        for (const Json &key : listed)
            if (key.is_string() && !owned.contains(legacyText(key)))
                owned.append(legacyText(key));
    }
    // Adds the keys a switch stood for without repeating those listed already. With "clash.ipv6"
    // listed and the network switch on, that key stays where it is and the other four follow, five
    // in all.
    const auto addOwned = [&owned](const QStringList &keys) {
        for (const QString &key : keys)
            if (!owned.contains(key))
                owned.append(key);
    };
    if (isExactlyTrue(appSetting, "overrideNetworkSettings"))
        addOwned(networkOwnedKeys());
    if (isExactlyTrue(appSetting, "overrideProviderSettings"))
        addOwned(providerOwnedKeys());
    Json ownedJson = Json::array();
    for (const QString &key : owned)
        ownedJson.push_back(key.toStdString());
    appSetting["ownedSettings"] = std::move(ownedJson);
    configMap["appSettingProps"] = std::move(appSetting);

    configMap["proxiesStyleProps"] = memberOrNull(configMap, "proxiesStyle");

    // Scripts: their content goes to files named by the new ids.
    const Json scriptProps = memberOrNull(configMap, "scriptProps");
    Json scriptItems = memberOrNull(configMap, "scripts");
    // The top-level list wins. Only when it is missing, empty or not a list are the scripts taken
    // from inside scriptProps.
    if ((!scriptItems.is_array() || scriptItems.empty()) && configMap.contains("scriptProps")) {
        scriptItems = memberOrNull(scriptProps, "scripts");
    }
    QList<Script> scripts;
    if (scriptItems.is_array()) {
        qsizetype index = 0;
        for (const Json &item : scriptItems) {
            // The index advances for skipped items too, so an error names the position in the
            // stored list.
            const QString place = QStringLiteral("scripts[%1]").arg(index++);
            const Json id = memberOrNull(item, "id");
            const Json content = memberOrNull(item, "content");
            const Json label = memberOrNull(item, "label");
            // A missing part drops the script, whereas a part of the wrong kind fails the whole
            // conversion below.
            if (id.is_null() || content.is_null() || label.is_null())
                continue;
            if (!id.is_string() || !content.is_string() || !label.is_string())
                failLegacyItem(place, QStringLiteral("expected texts for id, content and label"));
            const qint64 newId = idMap.idOf(legacyText(id));
            // The file name is built from the new number alone, so the old id needs no check like
            // isUsableProfileId().
            safeWriteAsString(
                belowBase(targetPath, QStringLiteral("scripts"), QString::number(newId) + QStringLiteral(".js")),
                legacyText(content));
            scripts.append(Script({.id = newId, .label = legacyText(label), .lastUpdateTime = DateTime::now()}));
        }
    }
    // Resolved after the loop, once the kept scripts have their ids. If the chosen script was
    // dropped and its id is otherwise unknown, no current script remains.
    std::optional<qint64> currentScript;
    if (scriptProps.is_object())
        currentScript = idMap.find(memberOrNull(scriptProps, "currentId"));

    // Global rules, owned by no profile.
    QList<Rule> rules;
    // Kept apart from the id map, which also holds scripts and profiles: this set tells whether a
    // new id belongs to a rule.
    QSet<qint64> ruleIds;
    if (const Json ruleItems = memberOrNull(configMap, "rules"); ruleItems.is_array()) {
        for (qsizetype index = 0; index < qsizetype(ruleItems.size()); ++index) {
            const QString place = QStringLiteral("rules[%1]").arg(index);
            // The loop reads its size from a copy but edits the item inside configMap, so the
            // returned settings carry the new ids. The old id has to be read before it is
            // overwritten.
            Json &item = configMap["rules"][size_t(index)];
            const qint64 newId = idMap.idOf(requiredTextId(item, place));
            item["id"] = newId;
            rules.append(Rule::parse(ruleValueText(item, place), newId));
            ruleIds.insert(newId);
        }
    }

    // Profiles with their added and disabled rules and their files.
    QList<Rule> addedRules;
    QList<Profile> profiles;
    QList<DisabledRule> disabledRules;
    QHash<QString, qint64> profileIds;
    if (const Json profileItems = memberOrNull(configMap, "profiles"); profileItems.is_array()) {
        for (qsizetype index = 0; index < qsizetype(profileItems.size()); ++index) {
            const QString place = QStringLiteral("profiles[%1]").arg(index);
            Json &item = configMap["profiles"][size_t(index)];
            if (!item.is_object())
                failLegacyItem(place, QStringLiteral("expected an object"));
            // Skipped before an id is allocated, so the profile gets neither a record nor a file,
            // and currentProfileId cannot resolve to it.
            if (!isUsableProfileId(memberOrNull(item, "id")))
                continue;
            // Saved before the member is replaced by the number: the catch-all id, the old file
            // name and the profile lookup all still need the text.
            const QString oldId = legacyText(item["id"]);
            const qint64 newId = idMap.idOf(oldId);
            item["id"] = newId;
            // Has to be read before the conversion below may add the key. It decides two things: a
            // stored overwrite wins over overrideData, and the current script is applied only to
            // profiles that had none.
            const bool hadOverwrite = item.contains("overwrite");
            // The suffix gives each profile's catch-all an id of its own: profile "p1" uses
            // "p1#match", which the id map then turns into a new number.
            if (std::optional<Json> converted =
                    overwriteOfOverrideData(memberOrNull(item, "overrideData"), oldId + QStringLiteral("#match"));
                converted && !hadOverwrite)
                item["overwrite"] = std::move(*converted);
            if (const Json overwrite = memberOrNull(item, "overwrite"); overwrite.is_object()) {
                if (const Json standard = memberOrNull(overwrite, "standardOverwrite"); standard.is_object()) {
                    if (const Json added = memberOrNull(standard, "addedRules"); added.is_array()) {
                        qsizetype at = 0;
                        for (const Json &rule : added) {
                            const QString rulePlace =
                                place + QStringLiteral(".overwrite.standardOverwrite.addedRules[%1]").arg(at++);
                            const qint64 ruleId = idMap.idOf(requiredTextId(rule, rulePlace));
                            // The profile id ties the rule to this profile; global rules are
                            // parsed without one.
                            addedRules.append(
                                Rule::parse(ruleValueText(rule, rulePlace), ruleId).copyWith({.profileId = newId}));
                            ruleIds.insert(ruleId);
                        }
                    }
                    // Handled after the added rules, so a profile can disable a rule from its own
                    // list as well as a global one.
                    if (const Json disabled = memberOrNull(standard, "disabledRuleIds"); disabled.is_array()) {
                        for (const Json &old : disabled) {
                            // Only a rule met so far: the table refers to rules.
                            const std::optional<qint64> ruleId = idMap.find(old);
                            if (ruleId && ruleIds.contains(*ruleId))
                                disabledRules.append(DisabledRule({.profileId = newId, .ruleId = *ruleId}));
                        }
                    }
                }
                // A script that was not converted leaves null here rather than its old text id.
                if (const Json scriptOverwrite = memberOrNull(overwrite, "scriptOverwrite");
                    scriptOverwrite.is_object())
                    item["scriptId"] = idJson(idMap.find(memberOrNull(scriptOverwrite, "scriptId")));
                const Json type = memberOrNull(overwrite, "type");
                item["extendType"] = type.is_string() && type.get<std::string>() == "script" ? "script" : "standard";
            }
            // Runs after the overwrite handling and replaces the "standard" set there. A profile
            // that had only overrideData therefore ends up as "script" when a current script
            // exists, while its added rules remain as records.
            if (!hadOverwrite && currentScript) {
                item["extendType"] = "script";
                item["scriptId"] = *currentScript;
            }
            const Json url = memberOrNull(item, "url");
            item["type"] = url.is_string() && !url.get<std::string>().empty() ? "url" : "file";
            const QString oldFile = belowBase(sourcePath, QStringLiteral("profiles"), oldId + QStringLiteral(".yaml"));
            // A missing file is no error: the profile is converted all the same, just without a
            // copied file.
            if (isRegularFileNoLink(oldFile))
                safeCopy(oldFile, belowBase(targetPath, QStringLiteral("profiles"),
                                            QString::number(newId) + QStringLiteral(".yaml")));
            // Reads the item only after all the edits above, since the record is built from the
            // new id, type and script choice. The bare throw passes on the same exception object
            // with the place added.
            try {
                profiles.append(Profile::fromJson(item));
            } catch (JsonReadError &error) {
                error.prefixPath(place);
                throw;
            }
            profileIds.insert(oldId, newId);
        }
    }

    const Json currentProfile = memberOrNull(configMap, "currentProfileId");
    const auto current =
        currentProfile.is_string() ? profileIds.constFind(legacyText(currentProfile)) : profileIds.constEnd();
    // A current profile that was skipped, is unknown or is not given as a text becomes null,
    // meaning none is selected.
    configMap["currentProfileId"] = current == profileIds.constEnd() ? Json(nullptr) : Json(*current);

    return MigrationData({.configMap = configMap,
                          .rules = rules + addedRules,
                          .scripts = scripts,
                          .profiles = profiles,
                          .disabledRules = disabledRules,
                          .includesTables = true});
}

QCoro::Task<MigrationData> oldToNowTask(Json configMap) {
    const QString home = appPath().homeDirPath();
    // The lambda holds its own copies because the work goes on in another thread, and it is
    // mutable because the conversion edits the settings object.
    return runInWorker([configMap, home]() mutable { return migrateLegacyConfig(configMap, home, home); });
}

} // namespace veltrin
