#pragma once

// The part of an item that is in view: the viewport of its nearest
// scrolling ancestor (a Flickable, a ListView…), else the window, in the
// parent item's own coordinates and not cut at its height (how far the view
// would reach into it were it taller). Lists placed inside a page's scroll
// view build only the rows in this span. Followed through every ancestor's
// move (a scroll moves the view's content item), the viewport's resize and
// a change of ancestors.

#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace veltrin::lists {

class VisibleSpan : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // From the parent's top edge: where the view begins (0 when the parent's
    // top is in view) and ends (0 when the parent is wholly below the view).
    Q_PROPERTY(qreal spanTop READ spanTop NOTIFY spanChanged)
    Q_PROPERTY(qreal spanBottom READ spanBottom NOTIFY spanChanged)
    // The viewport's height.
    Q_PROPERTY(qreal viewportHeight READ viewportHeight NOTIFY spanChanged)
public:
    explicit VisibleSpan(QQuickItem *parent = nullptr);
    ~VisibleSpan() override;

    qreal spanTop() const { return top_; }
    qreal spanBottom() const { return bottom_; }
    qreal viewportHeight() const { return viewportHeight_; }

public slots:
    void measure();

signals:
    void spanChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private slots:
    void rewire();

private:
    void disconnectAll();

    std::vector<QMetaObject::Connection> connections_;
    QPointer<QQuickItem> viewport_; // the scrolling ancestor, or none
    qreal top_ = 0;
    qreal bottom_ = 0;
    qreal viewportHeight_ = 0;
};

} // namespace veltrin::lists
