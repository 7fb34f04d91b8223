#pragma once

// The group list of the proxies page: a foldable multi-column list whose
// rows are placed from the measures (proxies_rules.h), so only the headers
// and cards in view exist as items. An unfolded group's header stays
// pinned below `pinTop` while its rows scroll under it, pushed up by the
// section's end. The item stands inside a Flickable: it takes the view's
// `viewportY` and `viewportHeight`, and gives `contentHeight`.
//
//   ProxiesGroupList {
//       page: page; measure: Theme.measure
//       viewportY: flick.contentY; viewportHeight: flick.height
//       header: Component { ProxyGroupHeader {} }
//       card: Component { ProxyCard {} }
//   }
//
// With `onlyGroup` set (the tab style's pages) the item is that group's
// grid alone: no header, its cards in rows from the top, 16 at either side,
// as many columns as the layout gives the width less 32.
//
// Delegates get their values as properties (see ProxyGroupHeader.qml and
// ProxyCard.qml), set again only where a value changed; a delegate that
// leaves the view is hidden and kept for the next one that enters.

#include "veltrin/ui/measure.h"
#include "veltrin/views/proxies/proxies_page.h"

#include <QHash>
#include <QPointer>
#include <QQmlComponent>
#include <QQuickItem>

namespace veltrin::views {

class ProxiesGroupList : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veltrin::views::ProxiesPage *page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(veltrin::Measure *measure READ measure WRITE setMeasure NOTIFY measureChanged)
    Q_PROPERTY(QQmlComponent *header READ header WRITE setHeader NOTIFY delegatesChanged)
    Q_PROPERTY(QQmlComponent *card READ card WRITE setCard NOTIFY delegatesChanged)
    Q_PROPERTY(QQmlComponent *panel READ panel WRITE setPanel NOTIFY delegatesChanged)
    Q_PROPERTY(double viewportY READ viewportY WRITE setViewportY NOTIFY viewportChanged)
    Q_PROPERTY(double viewportHeight READ viewportHeight WRITE setViewportHeight NOTIFY viewportChanged)
    Q_PROPERTY(double pinTop READ pinTop WRITE setPinTop NOTIFY viewportChanged)
    Q_PROPERTY(double bottomPadding READ bottomPadding WRITE setBottomPadding NOTIFY viewportChanged)
    Q_PROPERTY(QString viewMode READ viewMode WRITE setViewMode NOTIFY viewModeChanged)
    Q_PROPERTY(QString onlyGroup READ onlyGroup WRITE setOnlyGroup NOTIFY viewModeChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY contentHeightChanged)
    // The delegates in view (for tests and benchmarks).
    Q_PROPERTY(int headerCount READ headerCount NOTIFY placed)
    Q_PROPERTY(int cardCount READ cardCount NOTIFY placed)

public:
    explicit ProxiesGroupList(QQuickItem *parent = nullptr);
    ~ProxiesGroupList() override;

    ProxiesPage *page() const { return page_; }
    void setPage(ProxiesPage *page);
    Measure *measure() const { return measure_; }
    void setMeasure(Measure *measure);
    QQmlComponent *header() const { return header_; }
    void setHeader(QQmlComponent *component);
    QQmlComponent *card() const { return card_; }
    void setCard(QQmlComponent *component);
    QQmlComponent *panel() const { return panel_; }
    void setPanel(QQmlComponent *component);
    double viewportY() const { return viewportY_; }
    void setViewportY(double y);
    double viewportHeight() const { return viewportHeight_; }
    void setViewportHeight(double height);
    double pinTop() const { return pinTop_; }
    void setPinTop(double top);
    double bottomPadding() const { return bottomPadding_; }
    void setBottomPadding(double padding);
    QString viewMode() const;
    void setViewMode(const QString &mode);
    QString onlyGroup() const { return onlyGroup_; }
    void setOnlyGroup(const QString &group);
    double contentHeight() const { return contentHeight_; }
    int headerCount() const;
    int cardCount() const;

    // The group's offset from the top of its column (0 for none).
    Q_INVOKABLE double offsetOf(const QString &group) const;
    // Where the view jumps so the group's header is seen (clamped to the
    // scroll range), or null when it is seen already.
    Q_INVOKABLE QVariant headerJump(const QString &group) const;
    // In one group's grid: the offset of the row that holds the group's
    // pick, clamped to the scroll range, or null without a pick.
    Q_INVOKABLE QVariant selectedRowJump() const;

signals:
    void pageChanged();
    void measureChanged();
    void delegatesChanged();
    void viewportChanged();
    void viewModeChanged();
    void contentHeightChanged();
    void placed();

protected:
    void updatePolish() override;
    void geometryChange(const QRectF &next, const QRectF &old) override;

private:
    struct Pool;
    struct Measures {
        ProxiesListLayout layout;
        double header = 0;
        double extent = 0;
        double item = 0;
        double columnWidth = 0;
    };
    // One of the view's numbers: a change places the delegates again.
    bool setPlacement(double &field, double value);
    Measures measures() const;
    void relayout();
    void relayoutOne();
    // The grid's columns and card width in one group's grid.
    std::pair<int, double> oneGroupGrid() const;
    ProxiesTextHeights textHeights() const;

    QPointer<ProxiesPage> page_;
    QPointer<Measure> measure_;
    QPointer<QQmlComponent> header_;
    QPointer<QQmlComponent> card_;
    QPointer<QQmlComponent> panel_;
    double viewportY_ = 0;
    double viewportHeight_ = 0;
    double pinTop_ = 0;
    double bottomPadding_ = 16;
    ViewMode viewMode_ = ViewMode::desktop;
    QString onlyGroup_;
    double contentHeight_ = 0;
    QList<double> offsets_;
    std::unique_ptr<Pool> headers_;
    std::unique_ptr<Pool> cards_;
    std::unique_ptr<Pool> panels_;
};

} // namespace veltrin::views
