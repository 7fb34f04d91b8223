#pragma once

// The dashboard's C++ pieces as QML sees them: the density scope, the
// style (colours, shadows, text styles, number formats, following the
// theme), the layout maths and the card registry.

#include "veltrin/glass/surface_shadow.h"
#include "veltrin/ui/scope.h"
#include "veltrin/views/dashboard/dashboard_layout.h"
#include "veltrin/views/dashboard/dashboard_registry.h"
#include "veltrin/views/dashboard/dashboard_style.h"

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqml.h>

namespace veltrin {
class Theme;
}

namespace veltrin::views {

// The density and text scale of a dashboard subtree: `DashboardDensityScope.
// density: DashboardDensityScope.Compact` and `.textScale: 1.5` on an item
// publish both together (an unset part keeps mobile or 1); read below as
// the nearest publisher's, mobile and 1 when there is none. Dependants
// hear of a change when either part differs.
class DashboardDensityScope : public veltrin::ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("DashboardDensityScope is an attached type")
    QML_ATTACHED(veltrin::views::DashboardDensityScope)
    Q_PROPERTY(Density density READ density WRITE setDensity NOTIFY scopeChanged)
    Q_PROPERTY(double textScale READ textScale WRITE setTextScale NOTIFY scopeChanged)
    Q_PROPERTY(bool mobile READ mobile NOTIFY scopeChanged)
public:
    enum Density { Mobile, Compact, Standard };
    Q_ENUM(Density)

    explicit DashboardDensityScope(QObject *owner);
    ~DashboardDensityScope() override;
    static DashboardDensityScope *qmlAttachedProperties(QObject *object);

    Density density() const;
    double textScale() const;
    bool mobile() const { return density() == Mobile; }
    void setDensity(Density density);
    void setTextScale(double scale);

signals:
    void scopeChanged();

protected:
    QVariant fallback() const override;
    bool updateShouldNotify(const QVariant &previous, const QVariant &next) const override;
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit scopeChanged(); }

private:
    Density ownDensity_ = Mobile;
    double ownScale_ = 1;
};

// The style, following the installed theme: `DashboardStyle.card`,
// `DashboardStyle.muted`, `DashboardStyle.e1`, `DashboardStyle.traffic(n)`.
class DashboardStyleObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DashboardStyle)
    QML_SINGLETON
    Q_PROPERTY(QColor page READ page NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor block READ block NOTIFY changed)
    Q_PROPERTY(QColor inset READ inset NOTIFY changed)
    Q_PROPERTY(QColor softPrimary READ softPrimary NOTIFY changed)
    Q_PROPERTY(QColor successContainer READ successContainer NOTIFY changed)
    Q_PROPERTY(QColor onSuccessContainer READ onSuccessContainer NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor warningContainer READ warningContainer NOTIFY changed)
    Q_PROPERTY(QColor onWarningContainer READ onWarningContainer NOTIFY changed)
    Q_PROPERTY(QColor muted READ muted NOTIFY changed)
    Q_PROPERTY(QList<veltrin::glass::BoxShadow> e1 READ e1 NOTIFY changed)
    Q_PROPERTY(QList<veltrin::glass::BoxShadow> e2 READ e2 NOTIFY changed)
public:
    // The text roles, for `textStyle(role, slot)`.
    enum TextRole { Label, Figure, CardTitle, MobileCardTitle, Unit };
    Q_ENUM(TextRole)

    explicit DashboardStyleObject(QObject *parent = nullptr);

    QColor page() const { return colors_.page; }
    QColor card() const { return colors_.card; }
    QColor block() const { return colors_.block; }
    QColor inset() const { return colors_.inset; }
    QColor softPrimary() const { return colors_.softPrimary; }
    QColor successContainer() const { return colors_.successContainer; }
    QColor onSuccessContainer() const { return colors_.onSuccessContainer; }
    QColor warning() const { return colors_.warning; }
    QColor warningContainer() const { return colors_.warningContainer; }
    QColor onWarningContainer() const { return colors_.onWarningContainer; }
    QColor muted() const { return muted_; }
    QList<glass::BoxShadow> e1() const { return dashboardShadowsE1(dark_); }
    QList<glass::BoxShadow> e2() const { return dashboardShadowsE2(dark_); }

    // { slot (an AppText slot), emphasized, tabular, muted, letterSpacing };
    // `slot` is the base of Figure and Unit (-1: the default).
    Q_INVOKABLE QVariantMap textStyle(int role, int slot = -1) const;
    Q_INVOKABLE QString traffic(double bytes) const { return dashboardTraffic(bytes); }
    Q_INVOKABLE QString quota(double bytes) const { return dashboardQuota(bytes); }
    Q_INVOKABLE QString count(double count) const { return dashboardCount(qint64(count)); }
    // The run time of a number of milliseconds (null or undefined: none).
    Q_INVOKABLE QString runTime(const QVariant &milliseconds) const;

signals:
    void changed();

private:
    void refresh();

    DashboardColors colors_;
    QColor muted_;
    bool dark_ = false;
};

// The layout maths: `DashboardLayout.frameOf(width, height, scale,
// providerMode)`, `columnInset(width)`, `cardRadius(density)`,
// `withFixedCards(kinds, announcement, providerMode)`, `cardSpacing(mode, scale)`.
class DashboardLayoutObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DashboardLayout)
    QML_SINGLETON
public:
    explicit DashboardLayoutObject(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE int densityOf(double width, double height) const;
    // { textScale, width, height, density, wide, columns }.
    Q_INVOKABLE QVariantMap frameOf(double width, double height, double textScale, bool providerMode) const;
    Q_INVOKABLE double columnInset(double availableWidth) const { return dashboardColumnInset(availableWidth); }
    Q_INVOKABLE double cardRadius(int density) const;
    // The least height of the connections table card (header and three rows).
    Q_INVOKABLE double connectionsTableMinHeight(int density, double scale) const;
    Q_INVOKABLE QSizeF cardPadding(int density) const;
    Q_INVOKABLE QStringList withFixedCards(const QStringList &kinds, bool hasAnnouncement, bool providerMode) const;
    Q_INVOKABLE double fitScale(double natural, double available) const {
        return dashboardFitScale(natural, available);
    }
    // Whether every title, in the mobile card title's style, leaves room
    // for the icons of a group of switch rows.
    Q_INVOKABLE bool switchRowIconFits(double horizontalPadding, const QStringList &titles, double iconExtent,
                                       double width) const;
    // The space between cards for a view mode's wire name.
    Q_INVOKABLE double cardSpacing(const QString &viewMode, double spacingScale) const;
    // The wide layout's rows of `kinds`: each { "cards": [...], "spans":
    // [...], "kind" (WideRowKind's index), "bottom" }.
    Q_INVOKABLE QVariantList wideRows(const QStringList &kinds, int columns) const;
    // A wide row's fixed height (`kind` as wideRows gives it).
    Q_INVOKABLE double wideRowHeight(int kind, int density, double textScale, bool offers) const {
        return views::wideRowHeight(WideRowKind(kind), DashboardDensity(density), textScale, offers);
    }
    Q_INVOKABLE double wideColumnWidth(double availableWidth, int columns, double spacing, double textScale) const {
        return views::wideColumnWidth(availableWidth, columns, spacing, textScale);
    }
};

// The card registry: `DashboardRegistry.kinds` (every kind in order:
// { kind, labelKey, fixedLabel, descriptionKey, built, offered }) and
// `placed(kinds, announcement, providerMode)`, the kinds a layout shows:
// offered on this platform, the fixed cards added, those without a view
// skipped.
class DashboardRegistryObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DashboardRegistry)
    QML_SINGLETON
    Q_PROPERTY(QVariantList kinds READ kinds CONSTANT)
    Q_PROPERTY(QStringList builtKinds READ builtKinds CONSTANT)
    // The wide layout's list while none is chosen, on this platform.
    Q_PROPERTY(QStringList wideDefaults READ wideDefaults CONSTANT)
public:
    explicit DashboardRegistryObject(QObject *parent = nullptr) : QObject(parent) {}

    QVariantList kinds() const;
    // The names of the kinds with a view, in order.
    QStringList builtKinds() const;
    QStringList wideDefaults() const { return dashboardNamesOf(wideDashboardWidgetsOf(currentPlatform())); }
    Q_INVOKABLE QStringList placed(const QStringList &kinds, bool hasAnnouncement, bool providerMode) const;
    Q_INVOKABLE bool built(const QString &kind) const;
};

} // namespace veltrin::views
