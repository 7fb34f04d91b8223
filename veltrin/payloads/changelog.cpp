/*
 * Extracts a change log from the text of a release description and defines the record code of its
 * nested types. Parsing goes from marker to JSON to records, then checks the schema and takes the
 * first version; every failure ends in an empty result. The groups stay unfiltered until
 * visibleGroups is called.
 */
#include "veltrin/payloads/changelog.h"

#include "veltrin/common/json_limits.h"
#include "veltrin/common/logger.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_ENUM_TABLE(ChangelogType)

VELTRIN_RECORD_IMPL(ChangelogEntry, VELTRIN_CHANGELOG_ENTRY_FIELDS)
VELTRIN_RECORD_JSON_IMPL(ChangelogEntry)
VELTRIN_RECORD_IMPL(ChangelogGroup, VELTRIN_CHANGELOG_GROUP_FIELDS)
VELTRIN_RECORD_JSON_IMPL(ChangelogGroup)
VELTRIN_RECORD_IMPL(ChangelogVersion, VELTRIN_CHANGELOG_VERSION_FIELDS)
VELTRIN_RECORD_JSON_IMPL(ChangelogVersion)
VELTRIN_RECORD_IMPL(Changelog, VELTRIN_CHANGELOG_FIELDS)
VELTRIN_RECORD_JSON_IMPL(Changelog)

QList<ChangelogGroup> ChangelogVersion::visibleGroups() const {
    QList<ChangelogGroup> out;
    for (const ChangelogGroup &group : groups()) {
        // A `feat` group with two entries stays; a `fix` group without entries goes, as does any
        // group read as unknown.
        if (group.type() != ChangelogType::unknown && !group.entries().isEmpty())
            out.append(group);
    }
    return out;
}

namespace {
constexpr QStringView kMarker = u"<!-- veltrin:changelog:json";
constexpr QStringView kEnd = u"-->";
} // namespace

std::optional<ChangelogVersion> parseReleaseChangelog(const std::optional<QString> &description) {
    // A description that is absent or has no marker is no error, so nothing is logged.
    if (!description)
        return std::nullopt;
    const qsizetype marker = description->indexOf(kMarker);
    if (marker < 0)
        return std::nullopt;
    const qsizetype start = marker + kMarker.size();
    // Searching from `start` skips the ends of earlier comments. The first "-->" closes the block,
    // so the JSON must not contain that text, even inside a string.
    const qsizetype end = description->indexOf(kEnd, start);
    if (end < 0)
        return std::nullopt;
    // A std::exception thrown by parsing or by fromJson ends as a warning and an empty result.
    try {
        const Json json = parseBoundedJson(description->mid(start, end - start).toStdString());
        const Changelog changelog = Changelog::fromJson(json);
        // An absent schemaVersion reads as 0 and is refused like any number other than 2.
        if (!changelog.isSupported()) {
            commonPrint().log(QStringLiteral("changelog schema ") + QString::number(changelog.schemaVersion()) +
                                  QStringLiteral(" is not supported"),
                              LogLevel::warning);
            return std::nullopt;
        }
        // first() needs a non-empty list.
        if (changelog.versions().isEmpty())
            return std::nullopt;
        return changelog.versions().first();
    } catch (const std::exception &e) {
        commonPrint().log(QStringLiteral("changelog decode failed ") + compactError(e), LogLevel::warning);
        return std::nullopt;
    }
}

} // namespace veltrin
