#pragma once

// The structured change log a release description may carry inside an HTML
// comment ("<!-- veltrin:changelog:json {...} -->"), which the update dialog
// shows as headed groups of bullet lines.

#include "veltrin/common/enum_support.h"
#include "veltrin/common/json_fwd.h"
#include "veltrin/records/record.h"

namespace veltrin {

// Any group type outside the first five reads as `unknown` and is hidden.
VELTRIN_ENUM(ChangelogType, breaking, feat, fix, perf, revert, unknown)

#define VELTRIN_CHANGELOG_ENTRY_FIELDS(F, R)                                                                           \
    R(QString, id)                                                                                                     \
    F(std::optional<QString>, scope, std::nullopt)                                                                     \
    F(QString, text, {})

class ChangelogEntry {
    VELTRIN_RECORD(ChangelogEntry, VELTRIN_CHANGELOG_ENTRY_FIELDS)
    VELTRIN_RECORD_JSON(ChangelogEntry)
};

#define VELTRIN_CHANGELOG_GROUP_FIELDS(F, R)                                                                           \
    F(ChangelogType, type, ChangelogType::unknown, field::unknownAsDefault)                                            \
    F(QList<ChangelogEntry>, entries, {})

class ChangelogGroup {
    VELTRIN_RECORD(ChangelogGroup, VELTRIN_CHANGELOG_GROUP_FIELDS)
    VELTRIN_RECORD_JSON(ChangelogGroup)
};

#define VELTRIN_CHANGELOG_VERSION_FIELDS(F, R)                                                                         \
    R(QString, version)                                                                                                \
    R(QString, tag)                                                                                                    \
    F(QString, date, {})                                                                                               \
    F(bool, prerelease, false)                                                                                         \
    F(QList<ChangelogGroup>, groups, {})

class ChangelogVersion {
    VELTRIN_RECORD(ChangelogVersion, VELTRIN_CHANGELOG_VERSION_FIELDS)
    VELTRIN_RECORD_JSON(ChangelogVersion)
public:
    // The groups to show, in stored order: known types with entries.
    QList<ChangelogGroup> visibleGroups() const;
};

#define VELTRIN_CHANGELOG_FIELDS(F, R)                                                                                 \
    F(qint64, schemaVersion, 0)                                                                                        \
    F(QList<ChangelogVersion>, versions, {})

class Changelog {
    VELTRIN_RECORD(Changelog, VELTRIN_CHANGELOG_FIELDS)
    VELTRIN_RECORD_JSON(Changelog)
public:
    static constexpr qint64 kSupportedSchema = 2;
    bool isSupported() const { return schemaVersion() == kSupportedSchema; }
};

// The version to show from a release description: the first version of a
// supported change log, or nothing. Never fails; an unreadable or
// unsupported change log is logged as a warning.
std::optional<ChangelogVersion> parseReleaseChangelog(const std::optional<QString> &description);

} // namespace veltrin
