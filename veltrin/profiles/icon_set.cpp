/*
 * Reads icon-set documents and finds the icons that suit a name. Parsing turns the text into a
 * list of icons with distinct urls or throws IconSetFormatError. Matching runs in stages: names
 * and query are reduced to a compact form, compared and scored by position, the positions are
 * turned back into icons, and rankIconMatches removes repeated urls, sorts and cuts the list. The
 * stages share no state; what links them is that a match's index refers to the list its names were
 * taken from.
 */
#include "veltrin/profiles/icon_set.h"

#include "veltrin/common/json_limits.h"
#include "veltrin/records/record_impl.h"

#include <QSet>
#include <QUrl>
#include <algorithm>

namespace veltrin {

VELTRIN_RECORD_IMPL(IconSetIcon, VELTRIN_ICON_SET_ICON_FIELDS)
VELTRIN_RECORD_JSON_IMPL(IconSetIcon)
VELTRIN_RECORD_IMPL(IconSet, VELTRIN_ICON_SET_FIELDS)

namespace {

// The text before the last "." unless that "." leads the text.
QString withoutExtension(const QString &name) {
    // "a.b.png" gives "a.b", while ".png" stays whole because its point is at position 0.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

// An absolute http or https address with a host.
bool isIconUrl(const QString &text) {
    const QUrl url(text);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

QString lastPathSegment(const QString &text) {
    const QStringList segments = QUrl(text).path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

} // namespace

QString IconSetIcon::label() const { return withoutExtension(name()).replace(u'_', u' '); }

QString IconSet::cover() const { return icons().isEmpty() ? QString() : icons().first().url(); }

QString IconSet::updatingKey() const { return QStringLiteral("icon_set_") + QString::number(id()); }

ParsedIconSet parseIconSet(const QString &text) {
    Json document;
    // Parser errors are rethrown as IconSetFormatError, so callers see bad JSON and a wrong
    // document shape as the same type.
    try {
        document = parseBoundedJson(text.toStdString());
    } catch (const Json::exception &e) {
        // Syntax, and numbers past the double range ("1e999", out_of_range).
        throw IconSetFormatError(QString::fromUtf8(e.what()));
    }
    if (!document.is_object() || !document.contains("icons") || !document["icons"].is_array())
        throw IconSetFormatError(QStringLiteral("Not an icon set"));

    ParsedIconSet out;
    QSet<QString> seen;
    for (const Json &element : document["icons"]) {
        if (!element.is_object())
            continue;
        const auto url = element.find("url");
        if (url == element.end() || !url->is_string())
            continue;
        const QString urlText = QString::fromStdString(url->get_ref<const std::string &>());
        // Urls are compared as exact text and the first one wins, together with its name.
        if (!isIconUrl(urlText) || seen.contains(urlText))
            continue;
        seen.insert(urlText);
        QString name;
        const auto given = element.find("name");
        if (given != element.end() && given->is_string())
            name = QString::fromStdString(given->get_ref<const std::string &>()).trimmed();
        // A url without a path has no last segment either; the icon is then kept with an empty
        // name, which matchIconNames passes over.
        if (name.isEmpty())
            name = lastPathSegment(urlText);
        out.icons.append(IconSetIcon({.name = name, .url = urlText}));
    }
    if (out.icons.isEmpty())
        throw IconSetFormatError(QStringLiteral("An icon set without icons"));
    const auto name = document.find("name");
    if (name != document.end() && name->is_string())
        out.name = QString::fromStdString(name->get_ref<const std::string &>()).trimmed();
    return out;
}

// "Hong_Kong 01" becomes "hongkong01". Text without Latin letters or digits becomes empty and so
// matches nothing.
QString compactIconName(const QString &text) {
    const QString lower = text.toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9'))
            out += c;
    }
    return out;
}

QList<IconNameMatch> matchIconNames(const QStringList &names, const QString &query) {
    QList<IconNameMatch> out;
    const QString q = compactIconName(query);
    if (q.isEmpty())
        return out;
    for (qsizetype i = 0; i < names.size(); ++i) {
        // The extension goes before compacting; otherwise "hk.png" would become "hkpng" and miss
        // the query "hk".
        const QString n = compactIconName(withoutExtension(names[i]));
        if (n.isEmpty())
            continue;
        // For the query "Hong Kong 01", "hong_kong.png" scores 2. Partial matches need three
        // characters on the contained side, so "us" is not found inside "russia".
        int score = 0;
        if (n == q)
            score = 3;
        else if (n.size() >= 3 && q.contains(n))
            score = 2;
        else if (q.size() >= 3 && n.contains(q))
            score = 1;
        if (score)
            out.append({.index = i, .length = n.size(), .score = score});
    }
    return out;
}

// `matches` must come from the names of this same list in the same order, as each index is used
// unchecked.
QList<ScoredIcon> iconsScoredBy(const QList<IconSetIcon> &icons, const QList<IconNameMatch> &matches) {
    QList<ScoredIcon> out;
    out.reserve(matches.size());
    for (const IconNameMatch &m : matches)
        out.append({.icon = icons.at(m.index), .length = m.length, .score = m.score});
    return out;
}

QList<ScoredIcon> iconsScoreFor(const QList<IconSetIcon> &icons, const QString &query) {
    QStringList names;
    names.reserve(icons.size());
    for (const IconSetIcon &icon : icons)
        names.append(icon.name());
    return iconsScoredBy(icons, matchIconNames(names, query));
}

QList<IconSetIcon> rankIconMatches(const QList<ScoredIcon> &scored) {
    // Repeats are removed before sorting, so the first entry of a url stays even if a later one
    // scored higher.
    QList<ScoredIcon> kept;
    QSet<QString> urls;
    for (const ScoredIcon &s : scored) {
        if (urls.contains(s.icon.url()))
            continue;
        urls.insert(s.icon.url());
        kept.append(s);
    }
    // Scores and lengths (3, 8), (2, 5), (2, 9) come out in this order; the stable sort leaves
    // full ties as given.
    std::stable_sort(kept.begin(), kept.end(), [](const ScoredIcon &a, const ScoredIcon &b) {
        if (a.score != b.score)
            return a.score > b.score;
        return a.length < b.length;
    });
    QList<IconSetIcon> out;
    for (qsizetype i = 0; i < kept.size() && i < kMaxIconMatches; ++i)
        out.append(kept[i].icon);
    return out;
}

} // namespace veltrin
