#pragma once

// The columns of the connection tables (live connections and recent
// requests) at a given width, what each sorts by, and the age text of a
// connection. The cells themselves are QML; this says which columns there
// are, how wide, and how a column orders its records.

#include "veltrin/payloads/connection.h"
#include "veltrin/viewdata/table_layout.h"

#include <QVariant>

#include <chrono>
#include <functional>

namespace veltrin::views {

enum class TrackerSortKey {
    none,
    start,
    process,
    target,
    network,
    rule,
    exit,
    downloadSpeed,
    uploadSpeed,
    download,
    upload,
    traffic,
    duration,
};

// What a column's cell shows, for the QML delegate to pick its cell.
enum class TrackerCell { time, process, target, protocol, rule, exit, amount, amountPerSecond, duration, action };

struct TrackerColumn {
    ui::TableColumn column;
    const char *titleKey; // the catalogue key of its title ("" for the action column)
    TrackerCell cell;
    TrackerSortKey sortKey;
    bool descendingFirst;
    const char *activeColor; // "primary"/"tertiary" for the speed columns, else ""
};

// The title's text for a catalogue key, and the width a header label needs
// (its measured width plus the header's padding).
using TrackerTitle = std::function<QString(const char *key)>;
using TrackerHeaderWidth = std::function<double(const QString &title)>;

// The ordered columns of a table `width` wide: `live` for live connections
// (speeds, totals, age), else recent requests (time of day).
QList<TrackerColumn> trackerInfoColumns(bool live, double width, bool withAction, const TrackerTitle &title,
                                        const TrackerHeaderWidth &headerWidth);

// A connection's age: "59 s", "1.0 min", "10 min", "1.5 h".
QString trackerDurationText(std::chrono::microseconds duration);

// The value a column sorts by (texts in lower case), compared by the
// record tables' `compareRecordKeys`.
QVariant trackerSortValue(const TrackerInfo &record, TrackerSortKey key);

} // namespace veltrin::views
