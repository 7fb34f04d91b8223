/*
 * Keeps the dashboard editor's working list of cards and turns the user's changes into save
 * requests. begin() copies the page's cards into cards_ and marks the state active; add(),
 * remove() and reorder() then edit that copy, emit changed and request a save, while settle() ends
 * a card's motion without saving. A removed card stays in cards_ and is listed in leaving_ until
 * it settles, so shown() is cards_ minus leaving_. Lists coming from the page pass through
 * setInput(), which lets reconcile() replace the copy on a later turn of the event loop.
 */
#include "veltrin/views/dashboard/dashboard_editor.h"

#include "veltrin/common/enum_support.h"
#include "veltrin/views/dashboard/dashboard_registry.h"

#include <QTimer>

namespace veltrin::views {

bool dashboardRemovable(DashboardWidget kind, bool providerMode) {
    if (kind == DashboardWidget::announcement)
        return false;
    return kind != DashboardWidget::currentOutbound || providerMode;
}

QList<DashboardWidget> dashboardAddableKinds(const QList<DashboardWidget> &shown, SupportPlatform platform,
                                             bool providerMode) {
    QList<DashboardWidget> addable;
    for (const DashboardCardKind &entry : dashboardCardKinds()) {
        if (!entry.built || !dashboardOffers(entry.kind, platform) || shown.contains(entry.kind) ||
            !dashboardRemovable(entry.kind, providerMode))
            continue;
        addable.append(entry.kind);
    }
    return addable;
}

QList<DashboardWidget> dashboardUnseenKinds(const QList<DashboardWidget> &input) {
    QList<DashboardWidget> unseen;
    for (const DashboardCardKind &entry : dashboardCardKinds()) {
        if (!entry.built || (entry.kind == DashboardWidget::announcement && !input.contains(entry.kind)))
            unseen.append(entry.kind);
    }
    return unseen;
}

DashboardEditorState::DashboardEditorState(QObject *parent) : QObject(parent) {}

void DashboardEditorState::setInput(const QStringList &input) {
    if (input == input_)
        return;
    input_ = input;
    emit inputChanged();
    if (!active_ || reconciling_)
        return;
    // The flag folds input changes that come close together into one reconcile(), which reads
    // input_ as it stands when the timer fires, so the last list wins.
    reconciling_ = true;
    QTimer::singleShot(0, this, [this] {
        reconciling_ = false;
        reconcile();
    });
}

void DashboardEditorState::begin(const QStringList &input) {
    input_ = input;
    cards_ = input;
    leaving_.clear();
    arriving_.clear();
    active_ = true;
    emit inputChanged();
    emit changed();
}

void DashboardEditorState::reconcile() {
    // Order counts in this comparison: the same cards in another order also replace the working
    // list and forget the motions still under way.
    if (!active_ || input_ == shown())
        return;
    cards_ = input_;
    leaving_.clear();
    arriving_.clear();
    emit changed();
}

void DashboardEditorState::setProviderMode(bool on) {
    if (on == providerMode_)
        return;
    providerMode_ = on;
    emit changed();
}

void DashboardEditorState::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    emit changed();
}

QStringList DashboardEditorState::shown() const {
    QStringList shown = cards_;
    shown.removeIf([this](const QString &kind) { return leaving_.contains(kind); });
    return shown;
}

QVariantMap DashboardEditorState::entryOf(const QString &kind) const {
    const std::optional<DashboardWidget> widget = enumFromName<DashboardWidget>(kind);
    if (!widget)
        return {};
    const DashboardCardKind &entry = dashboardCardKind(*widget);
    return {{QStringLiteral("kind"), kind},
            {QStringLiteral("labelKey"), QString::fromLatin1(entry.labelKey)},
            {QStringLiteral("fixedLabel"), QString::fromLatin1(entry.fixedLabel)},
            {QStringLiteral("description"),
             QVariantMap{{QStringLiteral("labelKey"), QString::fromLatin1(entry.descriptionKey)}}}};
}

QVariantList DashboardEditorState::addable() const {
    QVariantList rows;
    for (DashboardWidget kind : dashboardAddableKinds(dashboardKindsOf(shown()), currentPlatform(), providerMode_))
        rows.append(entryOf(enumName(kind)));
    return rows;
}

bool DashboardEditorState::removable(const QString &kind) const {
    const std::optional<DashboardWidget> widget = enumFromName<DashboardWidget>(kind);
    return widget && dashboardRemovable(*widget, providerMode_);
}

void DashboardEditorState::add(const QString &kind) {
    // A leaving card still holds its place in cards_. With a, b, c and b leaving, shown() is a, c;
    // adding b only takes it out of leaving_, which gives a, b, c again.
    if (leaving_.contains(kind)) {
        leaving_.removeAll(kind);
    } else if (!cards_.contains(kind) && enumFromName<DashboardWidget>(kind)) {
        arriving_.append(kind);
        cards_.append(kind);
    } else {
        return;
    }
    emit changed();
    save();
}

void DashboardEditorState::remove(const QString &kind) {
    if (!cards_.contains(kind) || leaving_.contains(kind) || !removable(kind))
        return;
    leaving_.append(kind);
    emit changed();
    save();
}

void DashboardEditorState::reorder(int from, int to) {
    if (from < 0 || from >= cards_.size() || to < 0 || to >= cards_.size() || from == to)
        return;
    // Both indices refer to cards_, so leaving cards are counted too. Moving 0 to 2 turns a, b, c
    // into b, c, a.
    cards_.move(from, to);
    emit changed();
    save();
}

void DashboardEditorState::settle(const QString &kind) {
    bool moved = arriving_.removeAll(kind) > 0;
    if (active_ && leaving_.removeAll(kind) > 0) {
        // Needs no save: shown() has left this card out since remove(), so what is stored does not
        // change here.
        cards_.removeAll(kind);
        moved = true;
    }
    if (moved)
        emit changed();
}

void DashboardEditorState::save() {
    // The unseen kinds come from the page's list, not from cards_, so edits made here do not
    // change which kinds are reported as unseen.
    emit saveRequested(shown(), dashboardNamesOf(dashboardUnseenKinds(dashboardKindsOf(input_))));
}

} // namespace veltrin::views
