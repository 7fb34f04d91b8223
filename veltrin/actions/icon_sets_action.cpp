/*
 * Turns icon-set documents into stored sets. A URL import first looks for a set with the same URL
 * and hands it to sync; otherwise it downloads, parses and stores a new one, while a file import
 * goes straight to parsing. Storing comes after a successful parse, so a failed download or bad
 * document leaves the stored sets as they were. sync looks the set up before and after its
 * download to respect changes made meanwhile.
 */
#include "veltrin/actions/icon_sets_action.h"

#include "veltrin/common/message_exception.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/database/database.h"
#include "veltrin/database/profile_daos.h"
#include "veltrin/http/request.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/database_lists.h"

#include <QUrl>

namespace veltrin {

namespace {

// The last non-empty path segment without its extension (unless its only
// "." leads it).
QString baseNameOf(const QString &pathOrUrl) {
    // Only text with a scheme is treated as a URL, and its path leaves out host and query. The
    // path "/sets/flags.json" gives the segment "flags.json" and then "flags"; ".json" has its dot
    // at 0 and stays whole.
    const QString path =
        QUrl(pathOrUrl).isValid() && !QUrl(pathOrUrl).scheme().isEmpty() ? QUrl(pathOrUrl).path() : pathOrUrl;
    QString segment;
    for (const QString &part : path.split(u'/'))
        if (!part.isEmpty())
            segment = part;
    const qsizetype dot = segment.lastIndexOf(u'.');
    return dot > 0 ? segment.left(dot) : segment;
}

} // namespace

// Turns a format error into a message in the user's language, for downloads and picked files
// alike.
ParsedIconSet IconSetsAction::parse(const QString &text) {
    try {
        return parseIconSet(text);
    } catch (const FormatError &) {
        throw MessageException(currentAppLocalizations().invalidIconSet());
    }
}

QCoro::Task<ParsedIconSet> IconSetsAction::download(QString url) {
    QCoro::Task<http::HttpResponse> fetching = http::request().getTextResponseForUrl(std::move(url));
    const http::HttpResponse response = co_await fetching;
    co_return parse(response.text());
}

// The first candidate that is not blank wins, trimmed; if all three are blank, the localized
// general label is used.
QString IconSetsAction::nameOf(const QString &first, const QString &second, const QString &third) {
    for (const QString &candidate : {first, second, third})
        if (!candidate.trimmed().isEmpty())
            return candidate.trimmed();
    return currentAppLocalizations().iconSets();
}

QCoro::Task<std::optional<IconSet>> IconSetsAction::stored(qint64 id) {
    QList<IconSet> sets = container().controller(iconSetsProvider)->list();
    // Until the provider has a value its list cannot show that a set is missing, so the database
    // is asked instead. Otherwise sync could take an existing set for a deleted one.
    if (!container().read(iconSetsProvider).hasValue()) {
        QCoro::Task<QList<IconSet>> reading = database().iconSetsDao().query().get();
        sets = co_await reading;
    }
    for (const IconSet &set : sets)
        if (set.id() == id)
            co_return set;
    co_return std::nullopt;
}

IconSet IconSetsAction::put(const IconSet &set) {
    container().controller(iconSetsProvider)->put(set);
    return set;
}

QCoro::Task<IconSet> IconSetsAction::importUrl(QString url, QString name) {
    // Read from the database, so the search for a known URL does not depend on the provider having
    // loaded. The URLs must match exactly as text.
    QCoro::Task<QList<IconSet>> reading = database().iconSetsDao().query().get();
    const QList<IconSet> all = co_await reading;
    for (const IconSet &existing : all) {
        if (existing.url() != url)
            continue;
        // The new name is only set on the copy given to sync, which stores it together with the
        // fresh icons; if the download fails, the rename is not stored either.
        const IconSet named = name.isEmpty() ? existing : existing.copyWith({.name = name});
        QCoro::Task<IconSet> refreshing = sync(named);
        IconSet refreshed = co_await refreshing;
        co_return refreshed;
    }
    QCoro::Task<ParsedIconSet> fetching = download(url);
    const ParsedIconSet parsed = co_await fetching;
    const IconSet made({.id = snowflake().id(),
                        .name = nameOf(name, parsed.name, baseNameOf(url)),
                        .url = url,
                        .icons = parsed.icons,
                        .lastUpdateTime = DateTime::now()});
    co_return put(made);
}

IconSet IconSetsAction::importContent(const QString &fileName, const QString &text) {
    const ParsedIconSet parsed = parse(text);
    return put(IconSet({.id = snowflake().id(),
                        .name = nameOf(QString(), parsed.name, baseNameOf(fileName)),
                        .icons = parsed.icons,
                        .lastUpdateTime = DateTime::now()}));
}

// `set` may carry a new name or URL, which is stored with the icons. A set not found at the start
// is stored as given, with the downloaded icons.
QCoro::Task<IconSet> IconSetsAction::sync(IconSet set) {
    QCoro::Task<std::optional<IconSet>> lookingUp = stored(set.id());
    const std::optional<IconSet> earlier = co_await lookingUp;
    QCoro::Task<ParsedIconSet> fetching = download(set.url());
    const ParsedIconSet parsed = co_await fetching;
    IconSet base = set;
    if (earlier) {
        // Looked up again because the set can change during the download. If it was deleted, the
        // caller gets its own set back unstored; if its URL was edited, the icons belong to the
        // old address and the stored set is returned.
        QCoro::Task<std::optional<IconSet>> lookingAgain = stored(set.id());
        const std::optional<IconSet> later = co_await lookingAgain;
        if (!later) {
            IconSet given = set;
            co_return given;
        }
        if (later->url() != earlier->url()) {
            IconSet kept = *later;
            co_return kept;
        }
        // The caller's name wins only if it differs from the one stored at the start. With "A"
        // stored and "A" given, a rename to "B" during the download keeps "B"; with "C" given, "C"
        // is stored.
        base = later->copyWith({.name = set.name() == earlier->name() ? later->name() : set.name(), .url = set.url()});
    }
    co_return put(base.copyWith({.icons = parsed.icons, .lastUpdateTime = DateTime::now()}));
}

} // namespace veltrin
