#pragma once

// The navigation sidebar's measures: a 48 px rail that widens to 220 px,
// buttons 40 px tall at text scale 1 (they grow with the text), labels
// fading in over the last 60 % of the widening, and the selection bar that
// stretches from one row to the next (its leading end arrives by 60 % of
// the motion, the trailing end leaves at 35 %).

#include <QFont>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veltrin::dock {

struct SidebarMeasures {
    static constexpr double railWidth = 48;
    static constexpr double expandedWidth = 220;
    static constexpr double margin = 4;       // min((48 - 40) / 2, 12)
    static constexpr double leadingInset = 8; // (48 - 2 x margin - 24) / 2
    static constexpr double labelRoom = 156;  // 220 - 2 x margin - inset - 24 - 24
    static constexpr double rowWidth = 212;
    static constexpr double indicatorLength = 16;
};

double sidebarButtonHeight(double textScale, double fontSize);
double sidebarWidth(double t);
double sidebarLabelOpacity(double t);
// The selection bar moving from row `from` to row `to` at progress v: its
// top and its height.
QPointF sidebarIndicator(int from, int to, double v, double rowHeight);

class SidebarLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double railWidth READ railWidth CONSTANT)
    Q_PROPERTY(double expandedWidth READ expandedWidth CONSTANT)
    Q_PROPERTY(double margin READ margin CONSTANT)
    Q_PROPERTY(double leadingInset READ leadingInset CONSTANT)
    Q_PROPERTY(double labelRoom READ labelRoom CONSTANT)
    Q_PROPERTY(double rowWidth READ rowWidth CONSTANT)
    // The labels' size on the type scale (subheadline) at text scale 1.
    Q_PROPERTY(double labelSize READ labelSize CONSTANT)
    // The application's text direction (the navigations mirror in
    // right-to-left text).
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY directionChanged)
public:
    explicit SidebarLayout(QObject *parent = nullptr);

    bool rightToLeft() const;

    double railWidth() const { return SidebarMeasures::railWidth; }
    double expandedWidth() const { return SidebarMeasures::expandedWidth; }
    double margin() const { return SidebarMeasures::margin; }
    double leadingInset() const { return SidebarMeasures::leadingInset; }
    double labelRoom() const { return SidebarMeasures::labelRoom; }
    double rowWidth() const { return SidebarMeasures::rowWidth; }
    double labelSize() const;

    Q_INVOKABLE double buttonHeight(double textScale, double fontSize) const {
        return sidebarButtonHeight(textScale, fontSize);
    }
    Q_INVOKABLE double width(double t) const { return sidebarWidth(t); }
    Q_INVOKABLE double labelOpacity(double t) const { return sidebarLabelOpacity(t); }
    Q_INVOKABLE QPointF indicator(int from, int to, double v, double rowHeight) const {
        return sidebarIndicator(from, to, v, rowHeight);
    }
    // Whether `text` in `font` fits one line of `maxWidth`.
    // The standard easing (cubic Bezier 0.2, 0, 0, 1) of the overlay's slide.
    Q_INVOKABLE double standardEasing(double t) const;
    Q_INVOKABLE bool fitsOneLine(const QString &text, const QFont &font, double maxWidth) const;

signals:
    void directionChanged();
};

} // namespace veltrin::dock
