/*
 * Exposes the dashboard's density, style, layout maths and card registry to QML. The density scope
 * packs its two values into one QPointF, which ScopeAttached publishes and resolves for the items
 * below. The style object caches what it derives from the theme and refreshes it on the theme's
 * change signal. The layout and registry objects hold no state: they turn QML's names and ints
 * into enums, call the free functions and hand back names, numbers or variant maps.
 */
#include "veltrin/views/dashboard/dashboard_qml.h"

#include "veltrin/ui/measure.h"
#include "veltrin/ui/theme.h"
#include "veltrin/views/dashboard/dashboard_feeds.h"
#include "veltrin/views/dashboard/dashboard_registry.h"

#include <QPointF>

namespace veltrin::views {

// ------------------------------------------------------------ density scope

namespace {

// The one place that unpacks a published value: x is the density's index, y the text scale. The
// setters and fallback() have to pack in the same order.
QPointF scopeValueOf(const QVariant &value) { return value.toPointF(); }

} // namespace

// resolve() is called in this body, where the overrides below are already in force; a virtual call
// made from the base constructor would not reach them.
DashboardDensityScope::DashboardDensityScope(QObject *owner) : ScopeAttached(owner) { resolve(); }

DashboardDensityScope::~DashboardDensityScope() = default;

DashboardDensityScope *DashboardDensityScope::qmlAttachedProperties(QObject *object) {
    return new DashboardDensityScope(object);
}

DashboardDensityScope::Density DashboardDensityScope::density() const {
    // Small integers are exact in a double, so the index survives the trip through x.
    return Density(int(scopeValueOf(current()).x()));
}

double DashboardDensityScope::textScale() const { return scopeValueOf(current()).y(); }

void DashboardDensityScope::setDensity(Density density) {
    ownDensity_ = density;
    // Both parts go out together, so the scale sent is this object's own, not an outer
    // publisher's. Below a scope of Standard and 1.5, setting only Compact publishes Compact and
    // 1.
    publish(QPointF(int(ownDensity_), ownScale_));
}

void DashboardDensityScope::setTextScale(double scale) {
    // Raised before it is stored, so a later setDensity() publishes the raised value too: 0.8 goes
    // out as 1.
    ownScale_ = dashboardTextScale(scale);
    publish(QPointF(int(ownDensity_), ownScale_));
}

QVariant DashboardDensityScope::fallback() const { return QPointF(int(Mobile), 1.0); }

bool DashboardDensityScope::updateShouldNotify(const QVariant &previous, const QVariant &next) const {
    // Exact comparison: QPointF's own is fuzzy.
    const QPointF a = scopeValueOf(previous);
    const QPointF b = scopeValueOf(next);
    return a.x() != b.x() || a.y() != b.y();
}

ScopeAttached *DashboardDensityScope::existingOn(QQuickItem *item) const {
    // The false asks for an existing attached object only. An item without one gives null, and
    // looking at it does not create a scope there.
    return qobject_cast<DashboardDensityScope *>(qmlAttachedPropertiesObject<DashboardDensityScope>(item, false));
}

// -------------------------------------------------------------------- style

DashboardStyleObject::DashboardStyleObject(QObject *parent) : QObject(parent) {
    // The object follows the theme installed when it is constructed; without one, refresh() falls
    // back to a default colour scheme.
    if (Theme *theme = Theme::installed())
        connect(theme, &Theme::changed, this, &DashboardStyleObject::refresh);
    refresh();
}

void DashboardStyleObject::refresh() {
    const Theme *theme = Theme::installed();
    const color::ColorScheme scheme = theme ? theme->scheme() : color::ColorScheme();
    // The cached values are replaced before the signal, since every property shares changed() and
    // bindings read them again at once. The shadows are not cached: e1() and e2() derive them from
    // dark_ on each read.
    colors_ = DashboardColors::of(scheme);
    muted_ = dashboardMuted(scheme);
    dark_ = scheme.isDark();
    emit changed();
}

QVariantMap DashboardStyleObject::textStyle(int role, int slot) const {
    // A negative slot passes no base, yet a size is still needed, so body's is used. Other values
    // are cast unchecked and have to be valid AppTextStyle indexes.
    const std::optional<AppTextStyle> base = slot < 0 ? std::nullopt : std::optional(AppTextStyle(slot));
    const AppTextStyle baseSlot = base.value_or(AppTextStyle::body);
    const DashboardTextStyle style = dashboardText(DashboardTextRole(role), base, typeSlot(baseSlot).size);
    return {{QStringLiteral("slot"), int(style.slot)},
            {QStringLiteral("emphasized"), style.emphasized},
            {QStringLiteral("tabular"), style.tabular},
            {QStringLiteral("muted"), style.muted},
            {QStringLiteral("letterSpacing"), style.letterSpacing}};
}

QString DashboardStyleObject::runTime(const QVariant &milliseconds) const {
    // QML's undefined arrives as an invalid variant and null as a null one; both mean no run time,
    // whereas 0 is a real time. Fractions are cut off, so 1999.7 becomes 1999.
    if (!milliseconds.isValid() || milliseconds.isNull())
        return dashboardRunTime(std::nullopt);
    return dashboardRunTime(qint64(milliseconds.toDouble()));
}

// ------------------------------------------------------------------- layout

int DashboardLayoutObject::densityOf(double width, double height) const {
    // DashboardDensity and DashboardDensityScope::Density list their values in the same order, so
    // this int fits either. Reordering one alone would give QML the wrong density.
    return int(dashboardDensityOf(QSizeF(width, height)));
}

QVariantMap DashboardLayoutObject::frameOf(double width, double height, double textScale, bool providerMode) const {
    const DashboardFrame frame = dashboardFrameOf(QSizeF(width, height), textScale, providerMode);
    return {{QStringLiteral("textScale"), frame.textScale},
            {QStringLiteral("width"), frame.size.width()},
            {QStringLiteral("height"), frame.size.height()},
            {QStringLiteral("density"), int(frame.density)},
            {QStringLiteral("wide"), frame.wide},
            {QStringLiteral("columns"), frame.columns}};
}

double DashboardLayoutObject::cardRadius(int density) const { return dashboardCardRadius(DashboardDensity(density)); }

double DashboardLayoutObject::connectionsTableMinHeight(int density, double scale) const {
    // The views:: is needed because the member of the same name hides the free function;
    // withFixedCards() below needs it for the same reason.
    return views::connectionsTableMinHeight(DashboardDensity(density), scale);
}

QSizeF DashboardLayoutObject::cardPadding(int density) const { return dashboardCardPadding(DashboardDensity(density)); }

QStringList DashboardLayoutObject::withFixedCards(const QStringList &kinds, bool hasAnnouncement,
                                                  bool providerMode) const {
    return dashboardNamesOf(views::withFixedCards(dashboardKindsOf(kinds), hasAnnouncement, providerMode));
}

bool DashboardLayoutObject::switchRowIconFits(double horizontalPadding, const QStringList &titles, double iconExtent,
                                              double width) const {
    Theme *theme = Theme::installed();
    // One title that is too wide decides for the whole group, so its rows keep or drop their icons
    // together. An empty list fits. Without a theme nothing can be measured and titles count as 0
    // wide.
    for (const QString &title : titles) {
        const double titleWidth =
            theme ? theme->measure()->textSizeOf(title, int(AppTextStyle::subheadline), true).width() : 0;
        if (!dashboardSwitchRowIconFits(horizontalPadding, titleWidth, iconExtent, width))
            return false;
    }
    return true;
}

QVariantList DashboardLayoutObject::wideRows(const QStringList &kinds, int columns) const {
    QVariantList rows;
    for (const WideRow &row : wideRowsOf(dashboardKindsOf(kinds), columns)) {
        QVariantList spans;
        // Spans use the same column count as the packing, so they match how the row was filled:
        // connectionStats and proxyGroups in four columns give one row with spans 2 and 2. The
        // kind's index below is what wideRowHeight() takes back.
        for (const DashboardWidget card : row.cards)
            spans.append(wideSpan(card, columns));
        rows.append(QVariantMap{{QStringLiteral("cards"), dashboardNamesOf(row.cards)},
                                {QStringLiteral("spans"), spans},
                                {QStringLiteral("kind"), int(row.kind)},
                                {QStringLiteral("bottom"), row.kind == WideRowKind::bottom}});
    }
    return rows;
}

double DashboardLayoutObject::cardSpacing(const QString &viewMode, double spacingScale) const {
    // A name that matches no view mode gets the desktop spacing.
    return dashboardCardSpacing(enumFromWire<ViewMode>(viewMode).value_or(ViewMode::desktop), spacingScale);
}

// ----------------------------------------------------------------- registry

QVariantList DashboardRegistryObject::kinds() const {
    QVariantList kinds;
    const SupportPlatform platform = currentPlatform();
    // The property is CONSTANT and has no change signal, so the entries and the platform are
    // expected to stay the same for the whole run. built comes straight from the table, while
    // offered depends on the platform, so a kind can have one without the other.
    for (const DashboardCardKind &entry : dashboardCardKinds()) {
        kinds.append(QVariantMap{{QStringLiteral("kind"), enumName(entry.kind)},
                                 {QStringLiteral("labelKey"), QString::fromLatin1(entry.labelKey)},
                                 {QStringLiteral("fixedLabel"), QString::fromLatin1(entry.fixedLabel)},
                                 {QStringLiteral("descriptionKey"), QString::fromLatin1(entry.descriptionKey)},
                                 {QStringLiteral("built"), entry.built},
                                 {QStringLiteral("offered"), dashboardOffers(entry.kind, platform)}});
    }
    return kinds;
}

QStringList DashboardRegistryObject::builtKinds() const {
    QStringList kinds;
    for (const DashboardCardKind &entry : dashboardCardKinds()) {
        if (entry.built)
            kinds.append(enumName(entry.kind));
    }
    return kinds;
}

QStringList DashboardRegistryObject::placed(const QStringList &kinds, bool hasAnnouncement, bool providerMode) const {
    return dashboardNamesOf(
        dashboardPlacedKinds(dashboardKindsOf(kinds), currentPlatform(), hasAnnouncement, providerMode));
}

bool DashboardRegistryObject::built(const QString &kind) const {
    const auto value = enumFromName<DashboardWidget>(kind);
    // An unknown name gives an empty optional and returns false before it is dereferenced.
    return value && dashboardCardKind(*value).built;
}

} // namespace veltrin::views
