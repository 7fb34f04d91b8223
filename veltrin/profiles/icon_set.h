#pragma once

// Icon sets: named lists of picture addresses the user imports (from a web
// address or a file) to give proxy groups and other items icons; the
// document format, and the matching that ranks icons against a name.
// Everything here is a pure function and may run in a worker.

#include "veltrin/common/json_fwd.h"
#include "veltrin/records/record.h"
#include "veltrin/records/values.h"

#include <utility>

namespace veltrin {

#define VELTRIN_ICON_SET_ICON_FIELDS(F, R)                                                                             \
    R(QString, name)                                                                                                   \
    R(QString, url)

// One icon; its JSON form is an element of the icon-set table's icons column.
class IconSetIcon {
    VELTRIN_RECORD(IconSetIcon, VELTRIN_ICON_SET_ICON_FIELDS)
    VELTRIN_RECORD_JSON(IconSetIcon)
public:
    // The name without its extension (unless the only "." leads the name),
    // "_" shown as blanks: "hong_kong.png" -> "hong kong".
    QString label() const;
};

#define VELTRIN_ICON_SET_FIELDS(F, R)                                                                                  \
    R(qint64, id)                                                                                                      \
    R(QString, name)                                                                                                   \
    F(QString, url, {})                                                                                                \
    F(QList<IconSetIcon>, icons, {})                                                                                   \
    F(std::optional<DateTime>, lastUpdateTime, std::nullopt)                                                           \
    F(std::optional<qint64>, order, std::nullopt)

// One imported set (a database row); `url` is empty for a set from a file,
// and an update is due for a set without `lastUpdateTime`.
class IconSet {
    VELTRIN_RECORD(IconSet, VELTRIN_ICON_SET_FIELDS)
public:
    // The first icon's url, or "".
    QString cover() const;
    bool isRemote() const { return !url().isEmpty(); }
    // "icon_set_<id>".
    QString updatingKey() const;
};

// The icon-set document was not one: the text is not JSON, the top level is
// no object with an "icons" array ("Not an icon set"), or no element gave
// an icon ("An icon set without icons"). `message()` is that text.
class IconSetFormatError : public FormatError {
public:
    explicit IconSetFormatError(const QString &message) : FormatError(message, {}), what_(message.toStdString()) {}
    const char *what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

struct ParsedIconSet {
    QList<IconSetIcon> icons;
    QString name;
};

// Reads an icon-set document: {"name": ..., "icons": [{"name", "url"}]}.
// Elements without an http(s) url with a host, and repeated urls, are
// skipped; a blank name falls back to the url's last path segment.
ParsedIconSet parseIconSet(const QString &text);

// One name that matched a query: its position, the length of its compact
// form and the score (3 equal, 2 the name inside the query, 1 the query
// inside the name).
struct IconNameMatch {
    qsizetype index = 0;
    qsizetype length = 0;
    int score = 0;
    bool operator==(const IconNameMatch &) const = default;
};

struct ScoredIcon {
    IconSetIcon icon;
    qsizetype length = 0;
    int score = 0;
    bool operator==(const ScoredIcon &) const = default;
};

// Lower-cased, then everything but a-z and 0-9 removed.
QString compactIconName(const QString &text);

// The names that match the query, in the order of `names`.
QList<IconNameMatch> matchIconNames(const QStringList &names, const QString &query);
// Each match's index replaced by the icon at that index.
QList<ScoredIcon> iconsScoredBy(const QList<IconSetIcon> &icons, const QList<IconNameMatch> &matches);
// The icons of the list whose names match the query, scored, in list order.
QList<ScoredIcon> iconsScoreFor(const QList<IconSetIcon> &icons, const QString &query);

inline constexpr qsizetype kMaxIconMatches = 24;
// The icons to offer, best first: the first entry per url, higher score
// first, then the shorter name, otherwise in the given order; at most 24.
QList<IconSetIcon> rankIconMatches(const QList<ScoredIcon> &scored);

} // namespace veltrin
