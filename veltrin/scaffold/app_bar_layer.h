#pragma once

// The app bar's transient layer (an open search or the sort mode) as a
// back layer of its route: while this item exists, the next back press
// (or Escape reaching the navigator) asks it to close instead of leaving
// the page. QML: `AppBarLayer { onCloseRequested: ... }` inside a Loader
// that is active while the layer is open.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin::scaffold {

class AppBarLayer : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit AppBarLayer(QQuickItem *parent = nullptr);

signals:
    void closeRequested();

protected:
    void componentComplete() override;
};

} // namespace veltrin::scaffold
