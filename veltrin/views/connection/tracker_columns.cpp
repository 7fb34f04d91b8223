/*
 * Decides which columns a connection table has at a given width, the value each of them sorts by,
 * and how an age reads as text. `trackerInfoColumns` appends the columns in display order, and the
 * sort key it puts on a column is the one `trackerSortValue` takes to read a record. Nothing is
 * kept between calls; title texts and header widths come in through callbacks.
 */
#include "veltrin/views/connection/tracker_columns.h"

#include <algorithm>
#include <cmath>

namespace veltrin::views {

namespace {

TrackerColumn fixed(const char *id, const char *key, double width, TrackerCell cell, TrackerSortKey sort,
                    bool descending, const TrackerTitle &title, bool alignEnd = false, const char *color = "") {
    return {{QString::fromLatin1(id), title(key), width, 0, alignEnd, true}, key, cell, sort, descending, color};
}

TrackerColumn flexible(const char *id, const char *key, double flex, TrackerCell cell, TrackerSortKey sort,
                       const TrackerTitle &title) {
    return {{QString::fromLatin1(id), title(key), std::nullopt, flex, false, true}, key, cell, sort, false, ""};
}

} // namespace

QList<TrackerColumn> trackerInfoColumns(bool live, double width, bool withAction, const TrackerTitle &title,
                                        const TrackerHeaderWidth &headerWidth) {
    const bool wide = width >= 1000;
    // A live table also has the speed columns to fit in, so it needs 1200 before protocol and
    // duration join: at 1100 it shows rule and totals but neither of these, while recent requests
    // show protocol from 1000 on.
    const bool extra = wide && (!live || width >= 1200);
    // The measured header wins when it is wider: a label needing 70 against a least of 56 gives
    // 70, so a long translation still fits.
    const auto headerFit = [&](const char *key, double least) { return std::max(least, headerWidth(title(key))); };
    using C = TrackerCell;
    using S = TrackerSortKey;

    QList<TrackerColumn> columns;
    if (!live)
        columns.append(fixed("time", "time", 80, C::time, S::start, true, title));
    columns.append(fixed("process", "process", wide ? 160 : 140, C::process, S::process, false, title));
    columns.append(flexible("target", "target", wide ? 1.4 : 1.3, C::target, S::target, title));
    if (extra)
        columns.append(fixed("protocol", "protocol", headerFit("protocol", 56), C::protocol, S::network, false, title));
    if (wide || !live)
        columns.append(flexible("rule", "rule", 1, C::rule, S::rule, title));
    columns.append(fixed("exit", "outboundExit", 120, C::exit, S::exit, false, title));
    // The ids differ from the title keys because a wide live table also adds columns with the ids
    // "download" and "upload", for the totals.
    if (live) {
        columns.append(fixed("downloadSpeed", "download", 100, C::amountPerSecond, S::downloadSpeed, true, title, true,
                             "primary"));
        columns.append(
            fixed("uploadSpeed", "upload", 100, C::amountPerSecond, S::uploadSpeed, true, title, true, "tertiary"));
    }
    if (wide && live) {
        columns.append(fixed("download", "totalDownload", headerFit("totalDownload", 88), C::amount, S::download, true,
                             title, true));
        columns.append(
            fixed("upload", "totalUpload", headerFit("totalUpload", 88), C::amount, S::upload, true, title, true));
    } else if (wide) {
        columns.append(fixed("download", "download", 100, C::amount, S::download, true, title, true));
        columns.append(fixed("upload", "upload", 100, C::amount, S::upload, true, title, true));
    } else {
        // Below 1000 one column stands for both directions and sorts by their sum.
        columns.append(fixed("traffic", "traffic", 88, C::amount, S::traffic, true, title, true));
    }
    if (live && extra)
        columns.append(fixed("duration", "duration", 80, C::duration, S::duration, true, title, true));
    if (withAction)
        columns.append(
            {{QStringLiteral("action"), QString(), 44.0, 0, false, false}, "", C::action, S::none, false, ""});
    return columns;
}

QString trackerDurationText(std::chrono::microseconds duration) {
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(duration).count();
    // Seconds are cut, not rounded, so 59.9 s reads "59 s"; a start in the future gives a negative
    // age, shown as "0 s".
    if (seconds < 60)
        return QString::number(std::max<qint64>(0, seconds)) + QStringLiteral(" s");
    const double minutes = double(seconds) / 60.0;
    if (minutes >= 60)
        return QString::number(minutes / 60.0, 'f', 1) + QStringLiteral(" h");
    // From 10 minutes on the decimal goes: 600 s gives "10 min", while 599 s is 9.98 and falls
    // through to "10.0 min". Just under the hour, 3599 s rounds to "60 min".
    if (minutes >= 10)
        return QString::number(std::llround(minutes)) + QStringLiteral(" min");
    return QString::number(minutes, 'f', 1) + QStringLiteral(" min");
}

QVariant trackerSortValue(const TrackerInfo &record, TrackerSortKey key) {
    switch (key) {
    case TrackerSortKey::none:
        return {};
    case TrackerSortKey::start:
        return record.start().microsecondsSinceEpoch();
    case TrackerSortKey::process:
        return record.progressText().toLower();
    case TrackerSortKey::target:
        return record.title().toLower();
    case TrackerSortKey::network:
        return record.metadata().network().toLower();
    case TrackerSortKey::rule:
        return (record.rule() + u' ' + record.rulePayload()).toLower();
    case TrackerSortKey::exit:
        // The first chain entry is the final proxy; a record without chains sorts as empty text.
        return record.chains().isEmpty() ? QString() : record.chains().first().toLower();
    case TrackerSortKey::downloadSpeed:
        // A record without a measured speed sorts as 0, level with the idle ones.
        return record.downloadSpeed().value_or(0);
    case TrackerSortKey::uploadSpeed:
        return record.uploadSpeed().value_or(0);
    case TrackerSortKey::download:
        return record.download();
    case TrackerSortKey::upload:
        return record.upload();
    case TrackerSortKey::traffic:
        return record.upload() + record.download();
    case TrackerSortKey::duration:
        // Longest first on the first (descending) sort.
        return -record.start().microsecondsSinceEpoch();
    }
    return {};
}

} // namespace veltrin::views
