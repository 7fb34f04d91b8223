/*
 * Filters a list of entries by a search text, keeps a set of selected keys and presents both as
 * rows. The state class works everything out on demand from the entries, the query and that set,
 * so nothing derived has to be kept in step apart from the search texts. The model forwards to it
 * and announces each change with one signal that serves all its properties. Deletes and moves
 * leave through virtual calls, so the rows themselves change only when setEntries runs again.
 */
#include "veltrin/forms/list_editor.h"

namespace veltrin::forms {

void ListEditorState::setEntries(const QList<ListEditorEntry> &entries) {
    entries_ = entries;
    // visible() pairs the two lists by index, so lowerTexts_[i] must belong to entries_[i]:
    // replace both together.
    lowerTexts_.clear();
    lowerTexts_.reserve(entries.size());
    for (const ListEditorEntry &entry : entries)
        lowerTexts_.append(SearchQuery::textOf(entry.texts));
}

QList<ListEditorEntry> ListEditorState::visible() const {
    if (!searching())
        return entries_;
    QList<ListEditorEntry> out;
    for (qsizetype i = 0; i < entries_.size(); ++i)
        if (query_.matchesText(lowerTexts_[i]))
            out.append(entries_[i]);
    return out;
}

// setEntries leaves selected_ alone, so it may hold keys that are no longer listed; they are
// filtered out here. A key listed twice is returned once.
QStringList ListEditorState::liveSelection() const {
    QStringList out;
    if (selected_.isEmpty())
        return out;
    for (const ListEditorEntry &entry : entries_)
        if (selected_.contains(entry.key) && !out.contains(entry.key))
            out.append(entry.key);
    return out;
}

QStringList ListEditorState::visibleSelection() const {
    if (!searching())
        return liveSelection();
    QStringList out;
    for (const ListEditorEntry &entry : visible())
        if (selected_.contains(entry.key) && !out.contains(entry.key))
            out.append(entry.key);
    return out;
}

void ListEditorState::toggle(const QString &key) {
    if (!selected_.remove(key))
        selected_.insert(key);
}

void ListEditorState::selectAll() {
    QSet<QString> keys;
    for (const ListEditorEntry &entry : visible())
        keys.insert(entry.key);
    // With a and b visible, a selection of a, b, c is cleared, while a, c becomes a, b.
    selected_ = selected_.contains(keys) ? QSet<QString>() : keys;
}

QStringList ListEditorState::takeVisibleSelection() {
    const QStringList taken = visibleSelection();
    QSet<QString> rest;
    for (const QString &key : liveSelection())
        if (!taken.contains(key))
            rest.insert(key);
    // Built from the live selection, so stale keys go too: with a visible and a, c live, a is
    // returned and c stays.
    selected_ = rest;
    return taken;
}

QVariantList ListEditorModel::rows() const {
    QVariantList out;
    for (const ListEditorEntry &entry : state_.visible())
        out.append(QVariantMap{{QStringLiteral("key"), entry.key},
                               {QStringLiteral("item"), entry.item},
                               {QStringLiteral("selected"), state_.isSelected(entry.key)}});
    return out;
}

void ListEditorModel::setEntries(const QList<ListEditorEntry> &entries) {
    state_.setEntries(entries);
    loaded_ = true;
    emit rowsChanged();
}

void ListEditorModel::search(const QString &text) {
    state_.setQuery(text);
    emit rowsChanged();
}

void ListEditorModel::toggle(const QString &key) {
    state_.toggle(key);
    emit rowsChanged();
}

void ListEditorModel::selectAll() {
    state_.selectAll();
    emit rowsChanged();
}

void ListEditorModel::clearSelection() {
    state_.clearSelection();
    emit rowsChanged();
}

void ListEditorModel::deleteSelected() {
    // The selection shrinks before remove() runs, so an owner that calls setEntries from there
    // meets no deleted keys in it.
    const QStringList keys = state_.takeVisibleSelection();
    emit rowsChanged();
    if (!keys.isEmpty())
        remove(keys);
}

void ListEditorModel::move(int from, int to) {
    // While searching, row numbers count visible rows and would point at the wrong entries.
    if (state_.searching() || from == to || from < 0 || to < 0 || from >= count() || to >= count())
        return;
    moveItem(from, to);
}

bool ListEditorModel::back() {
    if (!state_.selecting())
        return true;
    clearSelection();
    return false;
}

} // namespace veltrin::forms
