#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace veltrin {

// Version texts: "<core>[-<pre-release>][+<build>]", the core being
// dot-separated integers (1.2.3, 1.2.3-beta.2, 1.2.3-rc.1+45).

// A piece of a version that is not an integer (a leading "v" included).
class VersionFormatException : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

struct VersionParts {
    QList<qint64> core;
    std::optional<QString> prerelease;
    qint64 build = 0;
};

// Splits a version text; throws VersionFormatException.
VersionParts versionParts(const QString &version);

// Negative when a is older than b, 0 when equal, positive when newer. The
// first three core numbers decide (missing ones are 0, later ones are
// ignored), then the pre-release (a release is newer than any of its
// pre-releases; identifiers compare numerically when both are ASCII digits,
// of any length, otherwise by character codes; fewer identifiers is older),
// then the build
// number. Throws VersionFormatException.
int compareVersions(const QString &a, const QString &b);
int comparePrereleases(const std::optional<QString> &a, const std::optional<QString> &b);

// The part of a release body between "<!-- veltrin:changelog:begin -->" and
// the next "<!-- veltrin:changelog:end -->" (or the body's end); the whole
// body without a begin marker.
QString scopeReleaseNotes(const QString &body);

// The bullet points of the scoped body ("- text" lines, indented with
// blanks or tabs, at least one blank or tab after the dash), trimmed, empty
// ones dropped, in order.
QStringList parseReleaseBody(const std::optional<QString> &body);

} // namespace veltrin
