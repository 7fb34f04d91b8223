/*
 * Turns the two watched traffic cells into plain numbers for the speed card. A new sample buffer
 * goes through readHistory(), which rebuilds both directions, their peaks, the version and the
 * capacity before one signal; new totals go through readTotal() and a signal of their own.
 */
#include "veltrin/views/dashboard/traffic_history.h"

#include "veltrin/common/num_ext.h"

#include <algorithm>

namespace veltrin::views {

namespace {

QList<double> rates(const FixedList<Traffic> &history, bool up) {
    QList<double> out;
    out.reserve(history.size());
    for (const Traffic &sample : history.list())
        out.append((up ? sample.up() : sample.down()).toDouble());
    return out;
}

// Starts from 0, so an empty window has a peak of 0.
double peakOf(const QList<double> &values) {
    double peak = 0;
    for (const double v : values)
        peak = std::max(peak, v);
    return peak;
}

} // namespace

SpeedFigure speedFigureOf(double bytesPerSecond) {
    const TrafficText text = traffic(bytesPerSecond);
    return SpeedFigure{.value = text.value, .unit = text.unit + QStringLiteral("/s")};
}

double speedTileChartHeight(double tileWidth, double textScale) {
    // A width of 212 at scale 1 gives 200 - 86 - 12 + 2 = 104; a width of 100 gives about -1.7 and
    // is raised to 36.
    return std::max(36.0, tileWidth / 1.06 - (68 * textScale + 18) - 12 + 2);
}

TrafficHistory::TrafficHistory(QObject *parent)
    : QObject(parent),
      history_(this, QStringLiteral("traffics"), [this](const FixedList<Traffic> &next) { readHistory(next); }),
      total_(this, QStringLiteral("totalTraffic"), [this](const Traffic &next) { readTotal(next); }) {}

TrafficHistory::~TrafficHistory() = default;

void TrafficHistory::readHistory(const FixedList<Traffic> &history) {
    up_ = rates(history, true);
    down_ = rates(history, false);
    version_ = history.version();
    // Never below 2, even for a buffer made shorter.
    capacity_ = std::max(2, history.maxLength());
    // The peak covers exactly what the chart shows: the buffer's window.
    peakUp_ = peakOf(up_);
    peakDown_ = peakOf(down_);
    // Emitted last, so that a reader never sees new rates beside an old peak or version.
    emit historyChanged();
}

void TrafficHistory::readTotal(const Traffic &total) {
    totalUp_ = total.up().toDouble();
    totalDown_ = total.down().toDouble();
    emit totalChanged();
}

QVariantMap TrafficHistory::figure(double bytesPerSecond) const {
    const SpeedFigure f = speedFigureOf(bytesPerSecond);
    return {{QStringLiteral("value"), f.value}, {QStringLiteral("unit"), f.unit}};
}

} // namespace veltrin::views
