#pragma once

// Pure helpers the frame's QML binds to: the search spring as an easing
// curve over 450 ms (the docked search's Cancel), the leading slot's width
// and the edge space after the action row.

#include "veltrin/scaffold/bar_actions.h"
#include "veltrin/scaffold/scroll_bar.h"
#include "veltrin/scaffold/search_timeline.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::scaffold {

// `_searchCurve`: the search spring over 0.45 s, ending exactly at 1.
double searchCurve(double t);

class ScaffoldMeasures : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ScaffoldMeasures(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE double searchCurve(double t) const { return scaffold::searchCurve(t); }
    Q_INVOKABLE double leadingWidth(bool compact) const { return appBarLeadingWidth(compact); }
    Q_INVOKABLE double edgeSpace(bool compact) const { return actionEdgeSpace(compact); }
    Q_INVOKABLE double hintPillCentre(double thumbCentre, double pillHeight, double availableHeight,
                                      double bottomInset) const {
        return scaffold::hintPillCentre(thumbCentre, pillHeight, availableHeight, bottomInset);
    }
    // The scrub rate's mark, "×1/4" for a quarter.
    Q_INVOKABLE QString rateText(double rate) const;
};

} // namespace veltrin::scaffold
