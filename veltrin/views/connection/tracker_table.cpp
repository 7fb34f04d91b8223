/*
 * Gives the generic record table its connection columns. A changed setting is stored and then
 * `relayout` is called; `layoutColumns` reads the settings, gets the columns from
 * `trackerInfoColumns`, keeps them typed in `columns_` and returns them in the form the base class
 * takes.
 */
#include "veltrin/views/connection/tracker_table.h"

namespace veltrin::views {

namespace {

// The QML delegate picks its cell by these names, so a changed name must change there too.
const char *cellName(TrackerCell cell) {
    switch (cell) {
    case TrackerCell::time:
        return "time";
    case TrackerCell::process:
        return "process";
    case TrackerCell::target:
        return "target";
    case TrackerCell::protocol:
        return "protocol";
    case TrackerCell::rule:
        return "rule";
    case TrackerCell::exit:
        return "exit";
    case TrackerCell::amount:
        return "amount";
    case TrackerCell::amountPerSecond:
        return "amountPerSecond";
    case TrackerCell::duration:
        return "duration";
    case TrackerCell::action:
        return "action";
    }
    return "";
}

} // namespace

TrackerTable::TrackerTable(QObject *parent) : RecordTable(parent) {}

void TrackerTable::setLive(bool live) {
    if (live == live_)
        return;
    // Stored before `relayout`, as `layoutColumns` reads it.
    live_ = live;
    relayout();
}

void TrackerTable::setWithAction(bool withAction) {
    if (withAction == withAction_)
        return;
    withAction_ = withAction;
    relayout();
}

QList<RecordTableColumn> TrackerTable::layoutColumns(bool shown, double width, const TitleOf &title,
                                                     const HeaderWidthOf &headerWidth) {
    // Cleared first, so a table that is not shown keeps no columns from its last layout.
    columns_.clear();
    if (!shown)
        return {};
    columns_ = trackerInfoColumns(live_, width, withAction_, title, headerWidth);
    QList<RecordTableColumn> out;
    out.reserve(columns_.size());
    // Keeps the order, so an index into the result also fits `columns_`. The action column has the
    // key `none` and so cannot be sorted.
    for (const TrackerColumn &c : columns_)
        out.append(RecordTableColumn{c.column, c.sortKey != TrackerSortKey::none, c.descendingFirst,
                                     QVariantMap{{QStringLiteral("cell"), QString::fromLatin1(cellName(c.cell))},
                                                 {QStringLiteral("activeColor"), QString::fromLatin1(c.activeColor)}}});
    return out;
}

} // namespace veltrin::views
