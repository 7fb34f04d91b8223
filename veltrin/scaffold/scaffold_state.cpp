/*
 * Keeps a page frame's search, sort mode, keywords and action row. The input setters store a value
 * and call refold(), which rebuilds the button group, the single buttons and the overflow entries
 * from scratch through foldJs(). The search is open exactly while query_ holds a value, even an
 * empty text; openSearch() and exitSearch() change it first and then let moveSearch() drive the
 * motion, because onRested() reads query_ to settle shown_. The origin measured on opening is
 * shared by the geometry methods at the end, which combine it with the motion's current frame.
 */
#include "veltrin/scaffold/scaffold_state.h"

#include "veltrin/kit/motion.h"

namespace veltrin::scaffold {

using kit::IconButtonData;

namespace {

// Undefined and null both count as absent, so a default QJSValue() can stand for "no record" in
// the calls below.
bool present(const QJSValue &v) { return !v.isUndefined() && !v.isNull(); }

// The rectangle comes back unchanged even when it has no area, so a caller must go by the flag: 40
// x 0 sets has to false.
QRectF orNone(const QRectF &rect, bool &has) {
    has = rect.width() > 0 && rect.height() > 0;
    return rect;
}

// The swell is required: without it there is no origin at all, whatever the other two rectangles
// hold. Those are passed on only when they have an area.
std::optional<SearchOrigin> measured(const QRectF &swell, const QRectF &lead, const QRectF &leading) {
    bool hasSwell = false, hasLead = false, hasLeading = false;
    orNone(swell, hasSwell);
    orNone(lead, hasLead);
    orNone(leading, hasLeading);
    if (!hasSwell) {
        return std::nullopt;
    }
    return SearchOrigin::of(swell, hasLead ? std::optional(lead) : std::nullopt,
                            hasLeading ? std::optional(leading) : std::nullopt);
}

QVariantMap rectMap(const QRectF &r) {
    return {{QStringLiteral("x"), r.x()},
            {QStringLiteral("y"), r.y()},
            {QStringLiteral("width"), r.width()},
            {QStringLiteral("height"), r.height()}};
}

// Folds JS action records, keeping each record's identity (one record per
// distinct object), back into the original objects.
struct JsFold {
    // The page's own JS objects, not copies, in the order the fold gave.
    QVariantList buttons;
    // The page's menu items as they came, mixed with maps built for actions that found no room in
    // the bar.
    QVariantList overflow;
};

// A value that is not an array, such as undefined, gives an empty list.
QList<QJSValue> elementsOf(const QJSValue &array) {
    QList<QJSValue> out;
    const int length = array.isArray() ? array.property(QStringLiteral("length")).toInt() : 0;
    for (int i = 0; i < length; ++i) {
        out.append(array.property(quint32(i)));
    }
    return out;
}

// foldBarActions() works on pointers to IconButtonData, so each JS object is turned into one
// record here, and the pointers that come back are matched by address to find the object again.
JsFold foldJs(const QList<QJSValue> &candidates, const QJSValue &primary, const QJSValue &confirmation,
              const QVariantList &menuItems, bool reserveOne, int reserved, std::optional<int> maxButtons) {
    // A deque keeps its elements in place on push_back. The pointers handed out by recordOf()
    // would dangle if the store moved them as it grew.
    std::deque<IconButtonData> store;
    QList<QJSValue> sources;
    // sources[i] and store[i] belong together. An object met twice, say as the primary action and
    // again in the list, gets the same pointer both times, so the fold sees one action and not
    // two.
    const auto recordOf = [&](const QJSValue &value) -> const IconButtonData * {
        for (qsizetype i = 0; i < sources.size(); ++i) {
            if (sources[i].strictlyEquals(value)) {
                return &store[size_t(i)];
            }
        }
        sources.append(value);
        store.push_back(iconButtonDataOf(value));
        return &store.back();
    };
    const auto sourceOf = [&](const IconButtonData *record) {
        for (size_t i = 0; i < store.size(); ++i) {
            if (&store[i] == record) {
                return sources[qsizetype(i)];
            }
        }
        return QJSValue();
    };
    QList<const IconButtonData *> list;
    for (const QJSValue &c : candidates) {
        list.append(recordOf(c));
    }
    FoldOptions options;
    // Looked up through recordOf() after the candidates, so a primary action that is also listed
    // shares its record.
    options.primary = present(primary) ? recordOf(primary) : nullptr;
    options.confirmation = present(confirmation) ? recordOf(confirmation) : nullptr;
    options.menuItems = menuItems;
    options.maxButtons = maxButtons;
    const FoldedActions folded = foldBarActions(reserveOne, list, reserved, options);
    JsFold out;
    for (const IconButtonData *b : folded.buttons) {
        out.buttons.append(QVariant::fromValue(sourceOf(b)));
    }
    for (const BarMenuEntry &entry : folded.menu) {
        // An entry without an action is one of the page's own menu items and passes through
        // untouched.
        if (!entry.action) {
            out.overflow.append(entry.item);
            continue;
        }
        // The glyph is read from the JS object and not from the record, so a glyph that
        // iconButtonDataOf() did not accept still reaches the menu.
        const QJSValue source = sourceOf(entry.action);
        out.overflow.append(QVariantMap{{QStringLiteral("label"), entry.label()},
                                        {QStringLiteral("glyph"), source.property(QStringLiteral("glyph")).toVariant()},
                                        {QStringLiteral("onPressed"), QVariant::fromValue(entry.onPressed())},
                                        {QStringLiteral("action"), QVariant::fromValue(entry.onPressed())},
                                        {QStringLiteral("destructive"), false},
                                        {QStringLiteral("checked"), entry.checked()}});
    }
    return out;
}

} // namespace

IconButtonData iconButtonDataOf(const QJSValue &value) {
    IconButtonData data;
    const QVariant glyph = value.property(QStringLiteral("glyph")).toVariant();
    // A glyph of another type, or none, leaves the record's glyph at its default.
    if (glyph.metaType() == QMetaType::fromType<kit::GlyphRef>()) {
        data.glyph = glyph.value<kit::GlyphRef>();
    }
    data.onPressed = value.property(QStringLiteral("onPressed"));
    const QJSValue tooltip = value.property(QStringLiteral("tooltip"));
    if (present(tooltip)) {
        data.tooltip = tooltip.toString();
    }
    data.isLoading = value.property(QStringLiteral("isLoading")).toBool();
    const QJSValue selected = value.property(QStringLiteral("isSelected"));
    // toBool() would turn a missing value into false; the test leaves the member unset by the
    // record instead.
    if (present(selected)) {
        data.isSelected = selected.toBool();
    }
    return data;
}

ScaffoldState::ScaffoldState(QObject *parent) : QObject(parent) {}

ScaffoldState::~ScaffoldState() = default;

// There is no comparison with the old value, so a list changed in place and assigned again is
// still folded anew. inputsChanged goes out before refold(): its handlers still see the old row,
// and actionsFolded announces the new one.
#define VELTRIN_SCAFFOLD_INPUT(Setter, Type, member)                                                                   \
    void ScaffoldState::Setter(Type v) {                                                                               \
        member = v;                                                                                                    \
        emit inputsChanged();                                                                                          \
        refold();                                                                                                      \
    }
VELTRIN_SCAFFOLD_INPUT(setActions, const QJSValue &, actions_)
VELTRIN_SCAFFOLD_INPUT(setPrimaryAction, const QJSValue &, primary_)
VELTRIN_SCAFFOLD_INPUT(setConfirmation, const QJSValue &, confirmation_)
VELTRIN_SCAFFOLD_INPUT(setMenuItems, const QVariantList &, menuItems_)
VELTRIN_SCAFFOLD_INPUT(setSearchAction, const QJSValue &, searchAction_)
VELTRIN_SCAFFOLD_INPUT(setSortAction, const QJSValue &, sortAction_)
VELTRIN_SCAFFOLD_INPUT(setShowAllActions, bool, showAll_)
VELTRIN_SCAFFOLD_INPUT(setSelectionCount, int, selectionCount_)
VELTRIN_SCAFFOLD_INPUT(setExtraCount, int, extraCount_)
VELTRIN_SCAFFOLD_INPUT(setFootActions, bool, footActions_)
VELTRIN_SCAFFOLD_INPUT(setDockedSearch, bool, docked_)
VELTRIN_SCAFFOLD_INPUT(setCompactBar, bool, compact_)
VELTRIN_SCAFFOLD_INPUT(setSearchHandler, const QJSValue &, searchHandler_)
#undef VELTRIN_SCAFFOLD_INPUT

void ScaffoldState::setSortable(bool v) {
    sortable_ = v;
    if (!v && sorting_) {
        // Turning sorting off ends sort mode at once.
        sorting_ = false;
        // With sorting_ cleared here the row is folded once, at the end; toggleSorting() would
        // fold it a second time.
        emit sortingChanged();
        emit layerChanged();
    }
    emit inputsChanged();
    refold();
}

void ScaffoldState::setHasSearch(bool v) {
    if (hasSearch_ == v) {
        return;
    }
    hasSearch_ = v;
    if (!v && query_) {
        // The page took its search away: closed without animation.
        query_.reset();
        // query_ is already reset, so a rested() that arrives during the jump reads the search as
        // closed.
        if (motion_) {
            motion_->jumpTo(false);
        }
        // Set directly and not through setShown(), so that searchChanged goes out once for both
        // changes.
        shown_ = false;
        emit clearInputRequested();
        emit searchChanged();
        emit layerChanged();
    }
    emit inputsChanged();
    refold();
}

void ScaffoldState::setMotion(SearchMotion *motion) {
    if (motion_ == motion) {
        return;
    }
    // The old motion must not settle this search when it comes to rest later.
    if (motion_) {
        disconnect(motion_, nullptr, this, nullptr);
    }
    motion_ = motion;
    if (motion_) {
        connect(motion_, &SearchMotion::rested, this, &ScaffoldState::onRested);
    }
    emit motionChanged();
}

void ScaffoldState::refold() {
    group_.clear();
    singles_.clear();
    overflow_.clear();
    searchButton_ = false;
    searchInGroup_ = false;
    // Sort mode offers at most the sort button, as a single; the search button, the group and the
    // overflow stay empty as cleared above.
    if (sorting_) {
        if (sortable_ && present(sortAction_)) {
            singles_.append(QVariant::fromValue(sortAction_));
        }
        emit actionsFolded();
        return;
    }
    searchButton_ = hasSearch_ && !docked_;
    QList<QJSValue> list;
    // The sort action leads the candidates, ahead of the page's own actions.
    if (sortable_ && present(sortAction_)) {
        list.append(sortAction_);
    }
    list.append(elementsOf(actions_));
    // The search button is not a candidate; the fold only keeps a place free for it. With foot
    // actions the confirmation is left out of the bar. The limit of three buttons falls away with
    // showAll_.
    const JsFold folded =
        foldJs(list, primary_, footActions_ ? QJSValue() : confirmation_, menuItems_, searchButton_,
               selectionSlots(selectionCount_) + extraCount_, showAll_ ? std::nullopt : std::optional<int>(3));
    QVariantList buttons;
    if (searchButton_) {
        buttons.append(QVariant::fromValue(searchAction_));
    }
    buttons.append(folded.buttons);
    // Three buttons give a group of two and one single; one button gives no group and one single;
    // four with showAll_ give a group of four and no singles. The search button stands first, so
    // it is in the group whenever there is one.
    const qsizetype grouped = buttons.size() > 1 ? (showAll_ ? buttons.size() : 2) : 0;
    group_ = buttons.mid(0, grouped);
    singles_ = buttons.mid(grouped);
    searchInGroup_ = searchButton_ && grouped > 0;
    overflow_ = folded.overflow;
    emit actionsFolded();
}

void ScaffoldState::openSearch(const QRectF &swell, const QRectF &lead, const QRectF &leading) {
    if (!hasSearch_) {
        return;
    }
    // Without a measured swell origin_ becomes empty and the search opens all the same.
    origin_ = measured(swell, lead, leading);
    emit originChanged();
    // An empty text, not an empty optional: this is what marks the search as open. A search that
    // is already open loses its text here.
    query_ = QString();
    emit searchChanged();
    emit layerChanged();
    moveSearch(true);
}

void ScaffoldState::exitSearch(const QRectF &field) {
    if (!query_) {
        return;
    }
    // Must come before moveSearch(), which passes origin_ on to work out the return.
    if (origin_) {
        origin_ = origin_->withField(field);
        emit originChanged();
    }
    emit clearInputRequested();
    query_.reset();
    emit searchChanged();
    emit layerChanged();
    moveSearch(false);
}

void ScaffoldState::remeasureOrigin(const QRectF &swell, const QRectF &lead, const QRectF &leading) {
    std::optional<SearchOrigin> fresh = measured(swell, lead, leading);
    // A failed measurement keeps the old origin.
    if (!fresh) {
        return;
    }
    // A fresh measurement knows nothing of the field that exitSearch() recorded, so it is carried
    // over.
    if (origin_ && origin_->field) {
        fresh = fresh->withField(*origin_->field);
    }
    origin_ = fresh;
    emit originChanged();
}

void ScaffoldState::exitAppBarLayer(const QRectF &field) {
    // Does nothing when no search is open, and the toggle below runs only in sort mode, so it can
    // only end that mode.
    exitSearch(field);
    if (sorting_) {
        toggleSorting();
    }
}

void ScaffoldState::moveSearch(bool open) {
    // In both directions the search counts as not settled until the motion rests or has jumped.
    setShown(false);
    if (!motion_ || kit::Motion::instance()->reduced()) {
        if (motion_) {
            motion_->jumpTo(open);
        }
        // After the jump, so that whoever reacts to the change finds the motion at its final
        // frame.
        setShown(open);
        return;
    }
    motion_->moveTo(open, int(searchReturnFor(origin_, compact_)));
}

// The argument is ignored in favour of the current query_, so a rest reported for an earlier move
// cannot show a search that has since closed.
void ScaffoldState::onRested(bool) { setShown(searchOpen()); }

void ScaffoldState::setShown(bool shown) {
    if (shown_ != shown) {
        shown_ = shown;
        emit searchChanged();
    }
}

void ScaffoldState::toggleSorting() {
    sorting_ = !sorting_;
    emit sortingChanged();
    emit layerChanged();
    refold();
}

// Called only for a real change, so adding a known keyword or deleting an unknown one emits
// nothing.
void ScaffoldState::setKeywords(const QStringList &list) {
    keywords_ = list;
    emit keywordsChanged();
    emit keywordsUpdated(list);
}

void ScaffoldState::addKeyword(const QString &keyword) {
    // The comparison is case-sensitive: "Tea" and "tea" are two keywords.
    if (!keywords_.contains(keyword)) {
        setKeywords(keywords_ + QStringList{keyword});
    }
}

void ScaffoldState::deleteKeyword(const QString &keyword) {
    if (keywords_.contains(keyword)) {
        QStringList copy = keywords_;
        copy.removeAll(keyword);
        setKeywords(copy);
    }
}

void ScaffoldState::search(const QString &text) {
    // The text is kept only while the search is open, but the handler below is called in any case,
    // also with an unchanged text.
    if (query_ && *query_ != text) {
        query_ = text;
        emit searchChanged();
    }
    if (searchHandler_.isCallable()) {
        searchHandler_.call({text});
    }
}

QVariantMap ScaffoldState::foldSearchActions(const QJSValue &actions, int selection) const {
    // The limit stays at three here whatever showAll_ says, and the state's own row is not
    // touched.
    const JsFold folded =
        foldJs(elementsOf(actions), QJSValue(), QJSValue(), {}, compact_, selectionSlots(selection), 3);
    return {{QStringLiteral("buttons"), folded.buttons}, {QStringLiteral("overflow"), folded.overflow}};
}

// Without an origin this is an empty rectangle; the square at the field's end is made in
// paneRect().
QRectF ScaffoldState::originAt(double t) const { return origin_ ? origin_->at(t) : QRectF(); }

QRectF ScaffoldState::originLeading() const { return origin_ && origin_->leading ? *origin_->leading : QRectF(); }

QVariantMap ScaffoldState::barSearchLayout(double width, double height, bool cancel, double rowWidth,
                                           bool rightToLeft) const {
    // The prefix reaches the free function; the bare name would find this method.
    const BarSearchLayout layout = scaffold::barSearchLayout(width, height, cancel, rowWidth, 0, 0, rightToLeft);
    return {{QStringLiteral("field"), layout.field},
            {QStringLiteral("row"), layout.row},
            {QStringLiteral("cancel"), layout.cancel},
            {QStringLiteral("fieldMap"), rectMap(layout.field)}};
}

QRectF ScaffoldState::paneRect(const QRectF &field, bool cancel) const {
    if (!motion_) {
        return field;
    }
    const SearchFrame &f = motion_->frame();
    // The start follows the origin's own path; without an origin it is a strip kBarExtent wide at
    // the field's right edge.
    QRectF start = origin_ ? origin_->at(f[SearchChannel::leadCollapse])
                           : QRectF(field.right() - kBarExtent, field.top(), kBarExtent, field.height());
    // Pulls the start towards the leading square in a straight line: at p 0 it stays, at p 1 it is
    // that square. With lefts of 300 and 20, p 0.5 gives 160.
    if (cancel && origin_ && origin_->leading) {
        const double p = f[SearchChannel::leadingPull];
        const QRectF &l = *origin_->leading;
        start =
            QRectF(start.left() + (l.left() - start.left()) * p, start.top() + (l.top() - start.top()) * p,
                   start.width() + (l.width() - start.width()) * p, start.height() + (l.height() - start.height()) * p);
    }
    return searchPaneRect(start, field, f);
}

QVariantMap ScaffoldState::swellOf(double width, double collapse, bool withOrigin, double amount) const {
    // Without a motion the swell is worked out as for a closed search.
    const SearchFrame frame = motion_ ? motion_->frame() : SearchFrame::closed();
    const SearchSwellTransform t = searchSwell(width, collapse, withOrigin ? origin_ : std::nullopt, frame, amount);
    return {{QStringLiteral("scale"), t.scale}, {QStringLiteral("dx"), t.dx}};
}

} // namespace veltrin::scaffold
