#pragma once

// The dashboard editor's working list: the cards in the editor's order
// (also those still animating out), which are leaving and which arriving,
// what the user sees as chosen (`shown`, what is saved) and what can still
// be added. Every change asks for a save at once; leaving the editor saves
// nothing.

#include "veltrin/enum/enums.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqml.h>

namespace veltrin::views {

// Whether the user may remove a card: never the announcement, the status
// card only in provider mode.
bool dashboardRemovable(DashboardWidget kind, bool providerMode);

// What the editor offers to add, in the enumeration's order: the kinds
// `platform` offers and that have a view, not shown, never the
// announcement, the status card only in provider mode.
QList<DashboardWidget> dashboardAddableKinds(const QList<DashboardWidget> &shown, SupportPlatform platform,
                                             bool providerMode);

// The kinds the editor cannot show but must keep in the stored list: those
// without a view, and the announcement while it is not among the cards
// the page gave the editor.
QList<DashboardWidget> dashboardUnseenKinds(const QList<DashboardWidget> &input);

class DashboardEditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page's cards (platform-filtered, fixed cards in), by kind name.
    Q_PROPERTY(QStringList input READ input WRITE setInput NOTIFY inputChanged)
    Q_PROPERTY(bool providerMode READ providerMode WRITE setProviderMode NOTIFY changed)
    // True from begin() until the editor closes: a departed card is then no
    // longer dropped from the list, and the page's list no longer followed.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(QStringList cards READ cards NOTIFY changed)
    Q_PROPERTY(QStringList leaving READ leaving NOTIFY changed)
    Q_PROPERTY(QStringList arriving READ arriving NOTIFY changed)
    Q_PROPERTY(QStringList shown READ shown NOTIFY changed)
    // Each { kind, labelKey, fixedLabel, description: { labelKey } }.
    Q_PROPERTY(QVariantList addable READ addable NOTIFY changed)
public:
    explicit DashboardEditorState(QObject *parent = nullptr);

    QStringList input() const { return input_; }
    void setInput(const QStringList &input);
    bool providerMode() const { return providerMode_; }
    void setProviderMode(bool on);
    bool active() const { return active_; }
    void setActive(bool active);
    QStringList cards() const { return cards_; }
    QStringList leaving() const { return leaving_; }
    QStringList arriving() const { return arriving_; }
    QStringList shown() const;
    QVariantList addable() const;

    // The editor opens on the page's cards: nothing leaving or arriving.
    Q_INVOKABLE void begin(const QStringList &input);
    // A card removed a moment ago comes back at its place; any other is
    // appended and arrives.
    Q_INVOKABLE void add(const QString &kind);
    Q_INVOKABLE void remove(const QString &kind);
    // The end of a drag: from an index of `cards` to the index it was
    // dropped at, counted in the new order.
    Q_INVOKABLE void reorder(int from, int to);
    // A card's motion ended: it has arrived, or it is gone.
    Q_INVOKABLE void settle(const QString &kind);
    Q_INVOKABLE bool removable(const QString &kind) const;
    // { kind, labelKey, fixedLabel, description: { labelKey } } of a kind.
    Q_INVOKABLE QVariantMap entryOf(const QString &kind) const;

signals:
    void inputChanged();
    void changed();
    // Store `shown`, keeping `unseen` (dashboard.saveCards).
    void saveRequested(const QStringList &shown, const QStringList &unseen);

private:
    // A new list from the page that differs from what the editor shows (a
    // subscription, an announcement): taken as it is. Looked at once the
    // page's cells settled, so the editor's own save (the stored list and
    // the chosen flag arrive one after the other) is no change.
    void reconcile();
    void save();

    QStringList input_;
    QStringList cards_;
    QStringList leaving_;
    QStringList arriving_;
    bool providerMode_ = false;
    bool active_ = false;
    bool reconciling_ = false;
};

} // namespace veltrin::views
