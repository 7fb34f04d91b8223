#pragma once

// What the network speed card shows, from the binding layer's traffic
// cells: the last 30 rates per direction (oldest first) with the buffer's
// version for the charts, the current rate (the last sample, 0 without
// any), the window's peak and the totals. It follows the cells (one sample
// a second while the proxy runs) and keeps nothing of its own.

#include "veltrin/bind/watch.h"
#include "veltrin/common/fixed_list.h"
#include "veltrin/payloads/traffic.h"

#include <QList>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace veltrin::views {

// A rate split for display: the number and its unit with "/s" ("KB/s").
struct SpeedFigure {
    QString value;
    QString unit;
    bool operator==(const SpeedFigure &) const = default;
};
SpeedFigure speedFigureOf(double bytesPerSecond);

// The tile's chart height for its width and the dashboard's text scale:
// what the tile's text block (68 × scale + 18) leaves of a 1.06 aspect,
// at least 36.
double speedTileChartHeight(double tileWidth, double textScale);

class TrafficHistory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> up READ up NOTIFY historyChanged)
    Q_PROPERTY(QList<double> down READ down NOTIFY historyChanged)
    Q_PROPERTY(int version READ version NOTIFY historyChanged)
    Q_PROPERTY(int capacity READ capacity NOTIFY historyChanged)
    Q_PROPERTY(double currentUp READ currentUp NOTIFY historyChanged)
    Q_PROPERTY(double currentDown READ currentDown NOTIFY historyChanged)
    Q_PROPERTY(double peakUp READ peakUp NOTIFY historyChanged)
    Q_PROPERTY(double peakDown READ peakDown NOTIFY historyChanged)
    Q_PROPERTY(double totalUp READ totalUp NOTIFY totalChanged)
    Q_PROPERTY(double totalDown READ totalDown NOTIFY totalChanged)
public:
    explicit TrafficHistory(QObject *parent = nullptr);
    ~TrafficHistory() override;

    const QList<double> &up() const { return up_; }
    const QList<double> &down() const { return down_; }
    int version() const { return version_; }
    int capacity() const { return capacity_; }
    double currentUp() const { return up_.isEmpty() ? 0 : up_.last(); }
    double currentDown() const { return down_.isEmpty() ? 0 : down_.last(); }
    double peakUp() const { return peakUp_; }
    double peakDown() const { return peakDown_; }
    double totalUp() const { return totalUp_; }
    double totalDown() const { return totalDown_; }

    // { value, unit } of a rate.
    Q_INVOKABLE QVariantMap figure(double bytesPerSecond) const;
    Q_INVOKABLE double chartHeight(double tileWidth, double textScale) const {
        return speedTileChartHeight(tileWidth, textScale);
    }

signals:
    void historyChanged();
    void totalChanged();

private:
    void readHistory(const FixedList<Traffic> &history);
    void readTotal(const Traffic &total);
    QList<double> up_;
    QList<double> down_;
    int version_ = 0;
    int capacity_ = 30;
    double peakUp_ = 0;
    double peakDown_ = 0;
    double totalUp_ = 0;
    double totalDown_ = 0;
    // Last: the watches tell the fields above at once.
    bind::Watch<FixedList<Traffic>> history_;
    bind::Watch<Traffic> total_;
};

} // namespace veltrin::views
