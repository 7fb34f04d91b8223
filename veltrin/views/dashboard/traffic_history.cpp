#include "veltrin/views/dashboard/traffic_history.h"

#include "veltrin/bind/cell_value.h"
#include "veltrin/common/num_ext.h"

#include <algorithm>

namespace veltrin::views {

namespace {

QList<double> numbers(const QVariant &list) {
    QList<double> out;
    const QVariantList values = list.toList();
    out.reserve(values.size());
    for (const QVariant &v : values)
        out.append(v.toDouble());
    return out;
}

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
    return std::max(36.0, tileWidth / 1.06 - (68 * textScale + 18) - 12 + 2);
}

TrafficHistory::TrafficHistory(QObject *parent)
    : QObject(parent), history_(std::make_unique<bind::CellValue>()), total_(std::make_unique<bind::CellValue>()) {
    connect(history_.get(), &bind::CellValue::valueChanged, this, &TrafficHistory::readHistory);
    connect(total_.get(), &bind::CellValue::valueChanged, this, &TrafficHistory::readTotal);
    history_->setCell(QStringLiteral("traffics"));
    total_->setCell(QStringLiteral("totalTraffic"));
    history_->componentComplete();
    total_->componentComplete();
    readHistory();
    readTotal();
}

TrafficHistory::~TrafficHistory() = default;

void TrafficHistory::readHistory() {
    const QVariantMap history = history_->value().toMap();
    up_ = numbers(history.value(QStringLiteral("up")));
    down_ = numbers(history.value(QStringLiteral("down")));
    version_ = history.value(QStringLiteral("version")).toInt();
    capacity_ = std::max(2, history.value(QStringLiteral("capacity"), 30).toInt());
    // The peak covers exactly what the chart shows: the buffer's window.
    peakUp_ = peakOf(up_);
    peakDown_ = peakOf(down_);
    emit historyChanged();
}

void TrafficHistory::readTotal() {
    const QVariantMap total = total_->value().toMap();
    totalUp_ = total.value(QStringLiteral("up")).toDouble();
    totalDown_ = total.value(QStringLiteral("down")).toDouble();
    emit totalChanged();
}

QVariantMap TrafficHistory::figure(double bytesPerSecond) const {
    const SpeedFigure f = speedFigureOf(bytesPerSecond);
    return {{QStringLiteral("value"), f.value}, {QStringLiteral("unit"), f.unit}};
}

} // namespace veltrin::views
