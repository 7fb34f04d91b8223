#pragma once

// Pure helpers the frame's QML binds to: the search spring as an easing
// curve over 450 ms (the docked search's Cancel), the leading slot's width,
// the edge space after the action row and the shadows of the docked search
// and the scrollbar's hint pill.

#include "veltrin/glass/surface_shadow.h"
#include "veltrin/scaffold/bar_actions.h"
#include "veltrin/scaffold/scroll_bar.h"
#include "veltrin/scaffold/search_timeline.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::scaffold {

// `_searchCurve`: the search spring over 0.45 s, ending exactly at 1.
double searchCurve(double t);
// The two soft shadows under a solid docked bar (three times as strong in a
// dark scheme).
QList<glass::BoxShadow> dockShadows(bool dark);
// The three layers of a raised pill (elevation 2).
QList<glass::BoxShadow> hintPillShadows();

class ScaffoldMeasures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QList<veltrin::glass::BoxShadow> hintPillShadows READ hintPillShadows CONSTANT)
public:
    explicit ScaffoldMeasures(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE double searchCurve(double t) const { return scaffold::searchCurve(t); }
    Q_INVOKABLE double leadingWidth(bool compact) const { return appBarLeadingWidth(compact); }
    Q_INVOKABLE double edgeSpace(bool compact) const { return actionEdgeSpace(compact); }
    Q_INVOKABLE double hintPillCentre(double thumbCentre, double pillHeight, double availableHeight,
                                      double bottomInset) const {
        return scaffold::hintPillCentre(thumbCentre, pillHeight, availableHeight, bottomInset);
    }
    Q_INVOKABLE QList<veltrin::glass::BoxShadow> dockShadows(bool dark) const { return scaffold::dockShadows(dark); }
    QList<glass::BoxShadow> hintPillShadows() const { return scaffold::hintPillShadows(); }
    // The scrub rate's mark, "×1/4" for a quarter.
    Q_INVOKABLE QString rateText(double rate) const;
};

} // namespace veltrin::scaffold
