#pragma once

// The scrim under a sheet's floating toolbar: solid (alpha 0.9) from the
// top to the point where the fade starts, then eased (ease-in-out) to
// transparent at the bottom, in ten stops, so content scrolls softly under
// the toolbar.

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <utility>
#include <vector>

namespace veltrin::sheets {

// (position, alpha) of the ten stops for a scrim `height` high whose solid
// part covers `solidFraction` of the header, reaching `extension` below it.
std::vector<std::pair<double, double>> headerScrimStops(double height, double solidFraction, double extension);

class SheetHeader : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit SheetHeader(QObject *parent = nullptr) : QObject(parent) {}
    // The stops as a list of { position, alpha }.
    Q_INVOKABLE QVariantList scrimStops(double height, double solidFraction, double extension) const;
};

} // namespace veltrin::sheets
