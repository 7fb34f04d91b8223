#pragma once

// The state of one page frame (CommonScaffold.qml): the search (closed,
// open, settled open), the sort mode, the keyword chips, the measured
// origin of the search button, and the app bar's action row folded from
// the page's action records. The frame composes views over it; everything
// it computes is here.

#include "veltrin/scaffold/bar_actions.h"
#include "veltrin/scaffold/search_motion.h"

#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <optional>

namespace veltrin::scaffold {

// An action record from QML: { glyph, onPressed, tooltip, isLoading,
// isSelected }.
kit::IconButtonData iconButtonDataOf(const QJSValue &value);

class ScaffoldState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page's action records and the frame's own buttons.
    Q_PROPERTY(QJSValue actions READ actions WRITE setActions NOTIFY inputsChanged)
    Q_PROPERTY(QJSValue primaryAction READ primaryAction WRITE setPrimaryAction NOTIFY inputsChanged)
    Q_PROPERTY(QJSValue confirmation READ confirmation WRITE setConfirmation NOTIFY inputsChanged)
    Q_PROPERTY(QVariantList menuItems READ menuItems WRITE setMenuItems NOTIFY inputsChanged)
    Q_PROPERTY(QJSValue searchAction READ searchAction WRITE setSearchAction NOTIFY inputsChanged)
    Q_PROPERTY(QJSValue sortAction READ sortAction WRITE setSortAction NOTIFY inputsChanged)
    Q_PROPERTY(bool showAllActions READ showAllActions WRITE setShowAllActions NOTIFY inputsChanged)
    Q_PROPERTY(int selectionCount READ selectionCount WRITE setSelectionCount NOTIFY inputsChanged)
    Q_PROPERTY(int extraCount READ extraCount WRITE setExtraCount NOTIFY inputsChanged)
    Q_PROPERTY(bool footActions READ footActions WRITE setFootActions NOTIFY inputsChanged)
    Q_PROPERTY(bool sortable READ sortable WRITE setSortable NOTIFY inputsChanged)
    // The page offers a search (it gave a search handler).
    Q_PROPERTY(bool hasSearch READ hasSearch WRITE setHasSearch NOTIFY inputsChanged)
    Q_PROPERTY(QJSValue searchHandler READ searchHandler WRITE setSearchHandler NOTIFY inputsChanged)
    Q_PROPERTY(bool dockedSearch READ dockedSearch WRITE setDockedSearch NOTIFY inputsChanged)
    Q_PROPERTY(bool compactBar READ compactBar WRITE setCompactBar NOTIFY inputsChanged)
    Q_PROPERTY(veltrin::scaffold::SearchMotion *motion READ motion WRITE setMotion NOTIFY motionChanged)

    // The folded row: the group (first two buttons, all with
    // showAllActions), the single buttons, the overflow entries.
    Q_PROPERTY(QVariantList groupButtons READ groupButtons NOTIFY actionsFolded)
    Q_PROPERTY(QVariantList singleButtons READ singleButtons NOTIFY actionsFolded)
    Q_PROPERTY(QVariantList overflowItems READ overflowItems NOTIFY actionsFolded)
    Q_PROPERTY(bool searchButton READ searchButton NOTIFY actionsFolded)
    Q_PROPERTY(bool searchInGroup READ searchInGroup NOTIFY actionsFolded)

    Q_PROPERTY(bool searchOpen READ searchOpen NOTIFY searchChanged)
    Q_PROPERTY(QString query READ query NOTIFY searchChanged)
    Q_PROPERTY(bool searchShown READ searchShown NOTIFY searchChanged)
    Q_PROPERTY(bool barSearch READ barSearch NOTIFY inputsChanged)
    Q_PROPERTY(bool sorting READ sorting NOTIFY sortingChanged)
    // The back layer holds while the search is open or in sort mode.
    Q_PROPERTY(bool layerOpen READ layerOpen NOTIFY layerChanged)
    Q_PROPERTY(QStringList keywords READ keywords NOTIFY keywordsChanged)
    Q_PROPERTY(bool hasOrigin READ hasOrigin NOTIFY originChanged)
    Q_PROPERTY(bool originAlone READ originAlone NOTIFY originChanged)
    Q_PROPERTY(double originToField READ originToField NOTIFY originChanged)
public:
    explicit ScaffoldState(QObject *parent = nullptr);
    ~ScaffoldState() override;

    QJSValue actions() const { return actions_; }
    void setActions(const QJSValue &v);
    QJSValue primaryAction() const { return primary_; }
    void setPrimaryAction(const QJSValue &v);
    QJSValue confirmation() const { return confirmation_; }
    void setConfirmation(const QJSValue &v);
    QVariantList menuItems() const { return menuItems_; }
    void setMenuItems(const QVariantList &v);
    QJSValue searchAction() const { return searchAction_; }
    void setSearchAction(const QJSValue &v);
    QJSValue sortAction() const { return sortAction_; }
    void setSortAction(const QJSValue &v);
    bool showAllActions() const { return showAll_; }
    void setShowAllActions(bool v);
    int selectionCount() const { return selectionCount_; }
    void setSelectionCount(int v);
    int extraCount() const { return extraCount_; }
    void setExtraCount(int v);
    bool footActions() const { return footActions_; }
    void setFootActions(bool v);
    bool sortable() const { return sortable_; }
    void setSortable(bool v);
    bool hasSearch() const { return hasSearch_; }
    void setHasSearch(bool v);
    QJSValue searchHandler() const { return searchHandler_; }
    void setSearchHandler(const QJSValue &v);
    bool dockedSearch() const { return docked_; }
    void setDockedSearch(bool v);
    bool compactBar() const { return compact_; }
    void setCompactBar(bool v);
    SearchMotion *motion() const { return motion_; }
    void setMotion(SearchMotion *motion);

    QVariantList groupButtons() const { return group_; }
    QVariantList singleButtons() const { return singles_; }
    QVariantList overflowItems() const { return overflow_; }
    bool searchButton() const { return searchButton_; }
    bool searchInGroup() const { return searchInGroup_; }

    bool searchOpen() const { return query_.has_value(); }
    QString query() const { return query_.value_or(QString()); }
    bool searchShown() const { return shown_; }
    bool barSearch() const { return hasSearch_ && !docked_; }
    bool sorting() const { return sorting_; }
    bool layerOpen() const { return searchOpen() || sorting_; }
    QStringList keywords() const { return keywords_; }
    bool hasOrigin() const { return origin_.has_value(); }
    bool originAlone() const { return origin_ && origin_->alone; }
    double originToField() const { return origin_ ? origin_->toField() : 0; }
    const std::optional<SearchOrigin> &origin() const { return origin_; }

    // Opens the search from the measured rectangles (bar coordinates) of
    // the first action item, the search button inside a group and the
    // leading swell (each an empty rect when not measured).
    Q_INVOKABLE void openSearch(const QRectF &swell, const QRectF &lead, const QRectF &leading);
    // Closes an open search, recording where the field pane stood.
    Q_INVOKABLE void exitSearch(const QRectF &field);
    // Back, Escape or the layer leaving: ends the search and sort mode.
    Q_INVOKABLE void exitAppBarLayer(const QRectF &field);
    // The origin measured again after the close began (the same field).
    Q_INVOKABLE void remeasureOrigin(const QRectF &swell, const QRectF &lead, const QRectF &leading);
    Q_INVOKABLE void toggleSorting();
    Q_INVOKABLE void addKeyword(const QString &keyword);
    Q_INVOKABLE void deleteKeyword(const QString &keyword);
    // The text of the bar search changed (the page's handler is told).
    Q_INVOKABLE void search(const QString &text);

    // The bar search's own actions folded beside the field (the compact
    // bar's Cancel takes a slot): { buttons, overflow }.
    Q_INVOKABLE QVariantMap foldSearchActions(const QJSValue &actions, int selection) const;
    // The origin's rectangle at t (from -> to), or the square at the
    // field's end without an origin; the leading square (empty without).
    Q_INVOKABLE QRectF originAt(double t) const;
    Q_INVOKABLE QRectF originLeading() const;
    // The bar search's layout in a bar of the given size.
    Q_INVOKABLE QVariantMap barSearchLayout(double width, double height, bool cancel, double rowWidth,
                                            bool rightToLeft) const;
    // The field pane's rectangle for the current frame.
    Q_INVOKABLE QRectF paneRect(const QRectF &field, bool cancel) const;
    // The swell of the first action item (scale, dx).
    Q_INVOKABLE QVariantMap swellOf(double width, double collapse, bool withOrigin, double amount) const;
    Q_INVOKABLE QRectF lifted(const QRectF &rect, double x) const { return liftedRect(rect, x); }

signals:
    void inputsChanged();
    void motionChanged();
    void actionsFolded();
    void searchChanged();
    void sortingChanged();
    void layerChanged();
    void keywordsChanged();
    void originChanged();
    // A new keyword list (the page's onKeywordsUpdate).
    void keywordsUpdated(const QStringList &keywords);
    // The search input is to be cleared and unfocused.
    void clearInputRequested();

private:
    void refold();
    void moveSearch(bool open);
    void setShown(bool shown);
    void setKeywords(const QStringList &list);
    void onRested(bool open);

    QJSValue actions_, primary_, confirmation_, searchAction_, sortAction_;
    QVariantList menuItems_;
    bool showAll_ = false;
    int selectionCount_ = 0, extraCount_ = 0;
    bool footActions_ = false, sortable_ = false, hasSearch_ = false, docked_ = false, compact_ = true;
    QJSValue searchHandler_;
    QPointer<SearchMotion> motion_;

    QVariantList group_, singles_, overflow_;
    bool searchButton_ = false, searchInGroup_ = false;

    std::optional<QString> query_;
    bool shown_ = false;
    bool sorting_ = false;
    QStringList keywords_;
    std::optional<SearchOrigin> origin_;
};

} // namespace veltrin::scaffold
