/*
 * Lays out proxy groups in columns of headers, panels and cards, keeping delegates only for what
 * meets the viewport. Setters and the signals of the page and the measure do no layout themselves:
 * they request a polish, and updatePolish then runs one pass, over all groups or over the single
 * group named by onlyGroup_. A pass works out the content height, places delegates from keyed
 * pools and ends with finish, which retires those not placed. The jump methods read the offsets
 * and content height that the latest pass left behind.
 */
#include "veltrin/views/proxies/proxies_group_list.h"

#include "veltrin/common/enum_support.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/ui/measure.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <algorithm>
#include <cmath>

namespace veltrin::views {

namespace {
// Scroll distance over which a header blends into its floating look: 8 past the pin line gives
// 0.5, 16 or more gives 1.
constexpr double kFloatReach = 16;
// Hidden delegates kept for reuse beyond those in view.
constexpr qsizetype kSpareLimit = 48;

// Writes just the properties that differ, so bindings in a delegate are not set off again on each
// scroll step.
void assign(QQuickItem *item, const QVariantMap &values) {
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QByteArray name = it.key().toUtf8();
        if (item->property(name.constData()) != it.value())
            item->setProperty(name.constData(), it.value());
    }
}

// What a card delegate is given (see ProxyCard.qml).
QVariantMap cardValues(const ProxyGroupRow &row, const ProxyCardRow &card, const QString &cardType, bool custom,
                       const AppLocalizations &texts) {
    const DelayShow show = delayShowOf(card.phase, card.delay);
    const std::optional<DelayTone> tone = delayToneOf(card.delay);
    // The keys have to match the delegate's property names exactly. On a reused delegate
    // setProperty would otherwise create a dynamic property without any error.
    return {{QStringLiteral("groupName"), row.group.name()},
            {QStringLiteral("groupType"), wireName(row.group.type())},
            {QStringLiteral("testUrl"), row.group.testUrl().value_or(QString())},
            {QStringLiteral("name"), card.member.name()},
            {QStringLiteral("description"), card.description},
            {QStringLiteral("selected"), card.selected},
            {QStringLiteral("pinned"), card.pinned},
            {QStringLiteral("delayState"), int(show)},
            {QStringLiteral("delayText"), delayText(show, card.delay, texts)},
            {QStringLiteral("delayTone"), tone ? int(*tone) : -1},
            {QStringLiteral("cardType"), cardType},
            {QStringLiteral("addable"), isAddableToLocal(card.member, custom)}};
}

// The null character keeps joined names apart: "ab" with "c" and "a" with "bc" would otherwise
// give one key. The occurrence number separates repeated entries of the same member in a group.
QString cardKey(const QString &group, const ProxyCardRow &card) {
    return group + QChar(0) + card.member.name() + QChar(0) + QString::number(card.occurrence);
}

} // namespace

// The live delegates of one kind by key, and the hidden ones kept for reuse.
struct ProxiesGroupList::Pool {
    QHash<QString, QQuickItem *> live;
    QList<QQuickItem *> spare;
    // Keys placed since the last finish; whatever is live but not in here gets retired.
    QSet<QString> used;

    // The pool owns its delegates. Their link to the list is a visual parent, which does not
    // delete them.
    ~Pool() { clear(); }

    void clear() {
        for (QQuickItem *item : std::as_const(live))
            delete item;
        for (QQuickItem *item : std::as_const(spare))
            delete item;
        live.clear();
        spare.clear();
        used.clear();
    }

    // The delegate of `key`, made or taken from the spares, with `values`.
    QQuickItem *place(QQmlComponent *component, QQuickItem *parent, const QString &key, const QVariantMap &values,
                      const QRectF &rect, double z) {
        used.insert(key);
        QQuickItem *item = live.value(key);
        // A spare may have served a different key before, so it is filed under the new one and
        // takes the full set of values below, like a live delegate.
        if (!item && !spare.isEmpty()) {
            item = spare.takeLast();
            live.insert(key, item);
        }
        if (!item) {
            QQmlContext *context = qmlContext(parent);
            // The values go in at creation, so required properties are set before the delegate
            // completes.
            QObject *made = component->createWithInitialProperties(values, context);
            item = qobject_cast<QQuickItem *>(made);
            // Covers both a failed creation and a root object that is not an item. Nothing is
            // filed under the key, so the next pass tries again.
            if (!item) {
                delete made;
                return nullptr;
            }
            // Keeps the QML garbage collector from deleting an item that the pool still points to.
            QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
            item->setParentItem(parent);
            live.insert(key, item);
        } else {
            assign(item, values);
        }
        // Geometry comes before visibility because a spare still has the place and size of its
        // former key.
        item->setPosition(rect.topLeft());
        item->setSize(rect.size());
        item->setZ(z);
        item->setVisible(true);
        return item;
    }

    // Hides what was not placed in this pass.
    void finish() {
        for (auto it = live.begin(); it != live.end();) {
            if (used.contains(it.key())) {
                ++it;
                continue;
            }
            QQuickItem *item = it.value();
            // erase returns the following entry, so this branch must not advance the iterator
            // itself.
            it = live.erase(it);
            // The limit holds for each pool separately: if 50 delegates drop out while there are
            // no spares, 48 are hidden and 2 deleted.
            if (spare.size() < kSpareLimit) {
                item->setVisible(false);
                spare.append(item);
            } else {
                delete item;
            }
        }
        // Without this, a key placed once would count as used in later passes and its delegate
        // would never be hidden.
        used.clear();
    }
};

ProxiesGroupList::ProxiesGroupList(QQuickItem *parent)
    : QQuickItem(parent), headers_(std::make_unique<Pool>()), cards_(std::make_unique<Pool>()),
      panels_(std::make_unique<Pool>()) {
    // The list paints nothing itself; its child items do.
    setFlag(ItemHasContents, false);
}

// Defined here because unique_ptr needs the complete Pool type to delete it.
ProxiesGroupList::~ProxiesGroupList() = default;

void ProxiesGroupList::setPage(ProxiesPage *page) {
    if (page_ == page)
        return;
    // Without this the former page would go on requesting layouts and clearing the cards.
    if (page_)
        disconnect(page_, nullptr, this, nullptr);
    page_ = page;
    if (page_) {
        // Several requests before a frame merge into one updatePolish call, so a burst of changes
        // costs a single pass.
        connect(page_, &ProxiesPage::rowsChanged, this, &QQuickItem::polish);
        connect(page_, &ProxiesPage::styleChanged, this, [this] {
            // Another card type is another delegate shape.
            cards_->clear();
            polish();
        });
    }
    emit pageChanged();
    polish();
}

void ProxiesGroupList::setMeasure(Measure *measure) {
    if (measure_ == measure)
        return;
    if (measure_)
        disconnect(measure_, nullptr, this, nullptr);
    measure_ = measure;
    if (measure_)
        connect(measure_, &Measure::invalidated, this, &QQuickItem::polish);
    emit measureChanged();
    polish();
}

void ProxiesGroupList::setHeader(QQmlComponent *component) {
    if (header_ == component)
        return;
    header_ = component;
    // Live and spare delegates were built from the former component and cannot be reused. The card
    // and panel setters clear their pools for the same reason.
    headers_->clear();
    emit delegatesChanged();
    polish();
}

void ProxiesGroupList::setCard(QQmlComponent *component) {
    if (card_ == component)
        return;
    card_ = component;
    cards_->clear();
    emit delegatesChanged();
    polish();
}

void ProxiesGroupList::setPanel(QQmlComponent *component) {
    if (panel_ == component)
        return;
    panel_ = component;
    panels_->clear();
    emit delegatesChanged();
    polish();
}

bool ProxiesGroupList::setPlacement(double &field, double value) {
    // qFuzzyCompare is relative and useless around 0, where 0 and a tiny value never match. Adding
    // 1 to both sides makes such values compare as equal.
    if (qFuzzyCompare(field + 1, value + 1))
        return false;
    field = value;
    emit viewportChanged();
    polish();
    return true;
}

void ProxiesGroupList::setViewportY(double y) { setPlacement(viewportY_, y); }
void ProxiesGroupList::setViewportHeight(double height) { setPlacement(viewportHeight_, height); }
void ProxiesGroupList::setPinTop(double top) { setPlacement(pinTop_, top); }
void ProxiesGroupList::setBottomPadding(double padding) { setPlacement(bottomPadding_, padding); }

QString ProxiesGroupList::viewMode() const { return wireName(viewMode_); }

void ProxiesGroupList::setViewMode(const QString &mode) {
    // An unknown mode name falls back to desktop.
    const ViewMode next = enumFromWire<ViewMode>(mode).value_or(ViewMode::desktop);
    if (next == viewMode_)
        return;
    viewMode_ = next;
    emit viewModeChanged();
    polish();
}

// Counts delegates in use; hidden spares are left out.
int ProxiesGroupList::headerCount() const { return int(headers_->live.size()); }
int ProxiesGroupList::cardCount() const { return int(cards_->live.size()); }

void ProxiesGroupList::geometryChange(const QRectF &next, const QRectF &old) {
    QQuickItem::geometryChange(next, old);
    // Delegates are positioned relative to this item, so a move alone needs no new layout.
    if (next.size() != old.size())
        polish();
}

ProxiesTextHeights ProxiesGroupList::textHeights() const {
    // Fixed heights let a layout pass run before a measure is set.
    if (!measure_)
        return {.subheadline = 20, .footnote = 16, .caption2 = 13, .callout = 21, .caption1 = 16};
    Measure &m = *measure_;
    return {.subheadline = m.textHeight(AppTextStyle::subheadline),
            .footnote = m.textHeight(AppTextStyle::footnote),
            .caption2 = m.textHeight(AppTextStyle::caption2),
            .callout = m.textHeight(AppTextStyle::callout),
            .caption1 = m.textHeight(AppTextStyle::caption1)};
}

ProxiesGroupList::Measures ProxiesGroupList::measures() const {
    Measures out;
    const ProxiesTextHeights text = textHeights();
    const ProxyCardType type = page_ ? page_->cardTypeValue() : ProxyCardType::standard;
    const ProxiesLayout layout = page_ ? page_->layoutValue() : ProxiesLayout::standard;
    const double textScale = measure_ ? measure_->textScale() : 1.0;
    out.layout = proxiesListLayout(width(), viewMode_, layout, textScale);
    out.header = proxiesListHeaderHeight(text);
    out.extent = proxyRowExtent(type, text);
    out.item = proxyItemHeight(type, text);
    const double usable = std::max(width() - 2 * kProxiesListPadding, 0.0);
    // Has to be at least 1: it divides the width here, and relayout takes the maximum of a list
    // with this many entries. With 620 usable, 2 columns and a spacing of 20, each column is (620
    // - 20) / 2 = 300 wide.
    const int n = out.layout.groupColumns;
    out.columnWidth = std::max((usable - (n - 1) * out.layout.spacing) / n, 0.0);
    return out;
}

void ProxiesGroupList::setOnlyGroup(const QString &group) {
    if (onlyGroup_ == group)
        return;
    onlyGroup_ = group;
    // The one-group pass neither places nor finishes headers and panels, so any left over would
    // stay on screen. Old cards need no clearing, as finish retires them.
    headers_->clear();
    panels_->clear();
    emit viewModeChanged();
    polish();
}

void ProxiesGroupList::updatePolish() {
    if (onlyGroup_.isEmpty())
        relayout();
    else
        relayoutOne();
}

void ProxiesGroupList::relayout() {
    // Gives the reference below something to bind to when there is no page.
    const QList<ProxyGroupRow> empty;
    const QList<ProxyGroupRow> &rows = page_ ? page_->rows() : empty;
    const Measures m = measures();
    const int n = m.layout.groupColumns;
    QList<GroupExtent> extents;
    extents.reserve(rows.size());
    // Extents and offsets_ follow the order of rows, so one index serves all three in this pass.
    for (const ProxyGroupRow &row : rows)
        extents.append({row.group.name(), int(row.cards.size()), row.unfolded});
    offsets_ = groupOffsets(extents, m.layout, m.extent, m.header);

    // The content: the pinned spacer, the columns, the bottom padding.
    QList<double> columnEnds(n, 0.0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const int rowsCount = proxyRowCount(extents[i].members, m.layout.proxiesPerRow);
        const double rowsHeight = extents[i].unfolded && rowsCount > 0 ? rowsCount * m.extent + kProxiesRowsGap : 0;
        double &end = columnEnds[groupColumnOf(int(i), n)];
        // Each column's end is the lowest section end in it plus the spacing, measured from below
        // the pinned spacer. The longest column then decides the content height.
        end = std::max(end, offsets_[i] + m.header + rowsHeight + m.layout.spacing);
    }
    const double content = pinTop_ + *std::max_element(columnEnds.begin(), columnEnds.end()) + bottomPadding_;
    // Signals real changes only, so a binding that reacts to the height does not keep triggering
    // itself.
    if (!qFuzzyCompare(contentHeight_ + 1, content + 1)) {
        contentHeight_ = content;
        emit contentHeightChanged();
    }
    setImplicitHeight(content);

    const double windowTop = viewportY_;
    const double windowBottom = viewportY_ + viewportHeight_;
    const double pinLine = viewportY_ + pinTop_;
    // The column loses both insets and the gaps between cards, and the rest is split evenly. With
    // a column of 300, an inset of 10, a gap of 5 and 3 cards per row, a card gets (300 - 20 - 10)
    // / 3 = 90. Zero cards per row would divide by zero, hence the check.
    const double cardWidth =
        m.layout.proxiesPerRow > 0
            ? std::max((m.columnWidth - 2 * kProxiesRowsInset - (m.layout.proxiesPerRow - 1) * kProxiesCardGap) /
                           m.layout.proxiesPerRow,
                       0.0)
            : 0.0;
    const QString cardType = page_ ? page_->cardType() : QString();
    const QString iconStyle = page_ ? page_->iconStyle() : QString();
    const AppLocalizations &texts = currentAppLocalizations();
    const bool custom = page_ && page_->customProfile();

    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ProxyGroupRow &row = rows[i];
        const QString name = row.group.name();
        const double x = kProxiesListPadding + groupColumnOf(int(i), n) * (m.columnWidth + m.layout.spacing);
        const double top = pinTop_ + offsets_[i];
        const int rowsCount = proxyRowCount(extents[i].members, m.layout.proxiesPerRow);
        const bool open = row.unfolded && rowsCount > 0;
        const double rowsHeight = open ? rowsCount * m.extent + kProxiesRowsGap : 0;
        const double sectionEnd = top + m.header + rowsHeight;
        // A section outside the window is not placed, so finish retires its delegates. One that
        // just touches an edge is kept.
        if (sectionEnd < windowTop || top > windowBottom)
            continue;

        if (header_) {
            double y = top;
            double floating = 0;
            double lift = 0;
            // An unfolded header sticks to the pin line until the end of its section pushes it up.
            // With top 100, header 50 and rows 200, the section ends at 350: a pin line at 140
            // puts the header at 140, one at 310 leaves it at 300. Without rows the header stays
            // at its top.
            if (row.unfolded && top < pinLine) {
                const double s = pinLine - top;
                y = std::min(pinLine, sectionEnd - m.header);
                floating = std::clamp(s / kFloatReach, 0.0, 1.0);
                // Rises as the header starts to pin and falls again as the last rows pass under
                // it. With rows of 200, s = 40 gives min(40, 160) / 16, clamped to 1, and s = 192
                // gives 8 / 16 = 0.5.
                lift = std::clamp(std::min(s, rowsHeight - s) / kFloatReach, 0.0, 1.0);
            }
            const QVariantMap values{{QStringLiteral("groupName"), name},
                                     {QStringLiteral("groupType"), wireName(row.group.type())},
                                     {QStringLiteral("icon"), row.group.icon()},
                                     {QStringLiteral("subtitle"), row.subtitle},
                                     {QStringLiteral("unfolded"), row.unfolded},
                                     {QStringLiteral("testing"), row.testing},
                                     {QStringLiteral("timeout"), row.timeout},
                                     {QStringLiteral("memberCount"), int(row.cards.size())},
                                     {QStringLiteral("iconStyle"), iconStyle},
                                     {QStringLiteral("floating"), floating},
                                     {QStringLiteral("lift"), lift},
                                     {QStringLiteral("coverTop"), floating > 0 ? pinTop_ : 0.0}};
            // Headers use z 3, cards 2 and panels 1, so rows scroll under a pinned header and
            // above their panel.
            headers_->place(header_, this, name, values, QRectF(x, y, m.columnWidth, m.header), 3);
        }
        if (!open)
            continue;
        const double rowsTop = top + m.header;
        if (panel_) {
            panels_->place(panel_, this, name, {}, QRectF(x, rowsTop, m.columnWidth, rowsHeight), 1);
        }
        if (!card_)
            continue;
        // Only rows meeting the window get cards. With rowsTop 100, an extent of 50 and a window
        // from 230 to 420, that is rows 2 to 6, capped at the last row. A window ending above the
        // rows makes last negative, and the loop does not run.
        const int first = std::max(0, int(std::floor((windowTop - rowsTop) / m.extent)));
        const int last = std::min(rowsCount - 1, int(std::floor((windowBottom - rowsTop) / m.extent)));
        for (int r = first; r <= last; ++r) {
            for (int c = 0; c < m.layout.proxiesPerRow; ++c) {
                const qsizetype index = qsizetype(r) * m.layout.proxiesPerRow + c;
                // The last row may be partly filled.
                if (index >= row.cards.size())
                    break;
                const ProxyCardRow &card = row.cards[index];
                const QVariantMap values = cardValues(row, card, cardType, custom, texts);
                const QRectF rect(x + kProxiesRowsInset + c * (cardWidth + kProxiesCardGap), rowsTop + r * m.extent,
                                  cardWidth, m.item);
                cards_->place(card_, this, cardKey(name, card), values, rect, 2);
            }
        }
    }
    // Has to follow the loop over all groups, since a delegate not placed by now is taken as out
    // of view.
    headers_->finish();
    cards_->finish();
    panels_->finish();
    emit placed();
}

// Here the grid spans the whole list width, not a group column. At least one column is forced
// because the width is divided by it: 620 usable, 3 columns and a gap of 10 give cards of 200.
std::pair<int, double> ProxiesGroupList::oneGroupGrid() const {
    const ProxiesLayout layout = page_ ? page_->layoutValue() : ProxiesLayout::standard;
    const double usable = std::max(width() - 2 * kProxiesListPadding, 0.0);
    const int columns = std::max(proxiesColumns(layout, usable), 1);
    const double cardWidth = std::max((usable - (columns - 1) * kProxiesCardGap) / columns, 0.0);
    return {columns, cardWidth};
}

void ProxiesGroupList::relayoutOne() {
    // Stays null without a page or a group of that name. The content is then just the bottom
    // padding, and finish retires the cards.
    const ProxyGroupRow *row = nullptr;
    if (page_) {
        for (const ProxyGroupRow &candidate : page_->rows()) {
            if (candidate.group.name() == onlyGroup_)
                row = &candidate;
        }
    }
    const Measures m = measures();
    const auto [columns, cardWidth] = oneGroupGrid();
    const int rowsCount = row ? proxyRowCount(int(row->cards.size()), columns) : 0;
    // The row pitch is the row extent (a card and its gap), so a row's
    // offset is its number times the extent.
    const double content = rowsCount * m.extent + bottomPadding_;
    // No group offsets exist in this mode, so offsetOf answers 0.
    offsets_.clear();
    if (!qFuzzyCompare(contentHeight_ + 1, content + 1)) {
        contentHeight_ = content;
        emit contentHeightChanged();
    }
    setImplicitHeight(content);
    // A row that was found also proves page_ is set, so it is used below without a check.
    if (row && card_ && rowsCount > 0) {
        const QString cardType = page_->cardType();
        const AppLocalizations &texts = currentAppLocalizations();
        const bool custom = page_->customProfile();
        // Rows start at 0 in this mode, so pinTop_ plays no part.
        const int first = std::max(0, int(std::floor(viewportY_ / m.extent)));
        const int last = std::min(rowsCount - 1, int(std::floor((viewportY_ + viewportHeight_) / m.extent)));
        for (int r = first; r <= last; ++r) {
            for (int c = 0; c < columns; ++c) {
                const qsizetype index = qsizetype(r) * columns + c;
                if (index >= row->cards.size())
                    break;
                const ProxyCardRow &card = row->cards[index];
                const QRectF rect(kProxiesListPadding + c * (cardWidth + kProxiesCardGap), r * m.extent, cardWidth,
                                  m.item);
                cards_->place(card_, this, cardKey(onlyGroup_, card), cardValues(*row, card, cardType, custom, texts),
                              rect, 2);
            }
        }
    }
    cards_->finish();
    emit placed();
}

QVariant ProxiesGroupList::selectedRowJump() const {
    if (!page_ || onlyGroup_.isEmpty())
        return {};
    for (const ProxyGroupRow &row : page_->rows()) {
        if (row.group.name() != onlyGroup_)
            continue;
        QStringList names;
        QString pick;
        for (const ProxyCardRow &card : row.cards) {
            names.append(card.member.name());
            // The first selected card counts; with none selected the name stays empty.
            if (card.selected && pick.isEmpty())
                pick = card.member.name();
        }
        const Measures m = measures();
        // Takes the same columns and extent as relayoutOne, so the offset matches where the card
        // is really placed.
        const std::optional<double> offset = selectedRowOffset(oneGroupGrid().first, names, pick, m.extent);
        if (!offset)
            return {};
        // Limited to what can be scrolled: content 900 in a viewport of 600 turns an offset of 420
        // into 300. The inner maximum keeps the upper bound from falling below 0, which std::clamp
        // does not allow.
        return std::clamp(*offset, 0.0, std::max(contentHeight_ - viewportHeight_, 0.0));
    }
    return {};
}

// The offset is counted from below the pinned spacer, so callers add pinTop_ for a content
// position. An unknown group gives 0, like the first one.
double ProxiesGroupList::offsetOf(const QString &group) const {
    if (!page_)
        return 0;
    const QList<ProxyGroupRow> &rows = page_->rows();
    // The page may hold more rows than the last pass laid out, so the index is checked against
    // both lists.
    for (qsizetype i = 0; i < rows.size() && i < offsets_.size(); ++i) {
        if (rows[i].group.name() == group)
            return offsets_[i];
    }
    return 0;
}

QVariant ProxiesGroupList::headerJump(const QString &group) const {
    const double maxScroll = std::max(contentHeight_ - viewportHeight_, 0.0);
    // Content that fits the viewport cannot scroll, so there is no jump to offer.
    if (maxScroll <= 0)
        return {};
    const Measures m = measures();
    const double top = pinTop_ + offsetOf(group);
    // The pinned strip is taken off the visible height: a viewport of 600 with a pin top of 80
    // leaves 520.
    const double viewport = std::max(viewportHeight_ - pinTop_, 0.0);
    // The header is seen below the pinned top padding.
    const std::optional<double> target = headerScrollTarget(top - pinTop_, m.header, viewportY_, viewport);
    if (!target)
        return {};
    return std::clamp(*target, 0.0, maxScroll);
}

} // namespace veltrin::views
