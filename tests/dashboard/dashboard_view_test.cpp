// The dashboard page and its card kit in a real window over a state
// container: the density and columns a body size gives, the edit toggle
// and the "denywidgets" lock, the registry's two files agreeing, the
// kit's header, chips and badges as pictures, every control with a role
// and a name.
#include "state_view_fixture.h"
#include "tests/support/async.h"
#include "veltrin/state/navigation_cells.h"
#include "veltrin/state/proxy_group_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/state/system_cells.h"
#include "veltrin/views/dashboard/dashboard_items.h"
#include "veltrin/views/dashboard/dashboard_qml.h"
#include "veltrin/views/dashboard/dashboard_registry.h"
#include "veltrin/widgets/scopes.h"

#include <QQmlProperty>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// These modules are linked in statically, and nothing else in the test refers to their plugin
// classes. Without the import the QML engine would not find the module at run time, so a module
// newly imported by the page needs a line here. The macro declares global symbols and must stay
// outside the namespaces.
Q_IMPORT_QML_PLUGIN(Veltrin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_BindPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_WidgetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_GlassPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ControlsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_NavigationPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_OverlaysPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScrollingPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_SheetsPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_EntriesPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_ScaffoldPlugin)
Q_IMPORT_QML_PLUGIN(Veltrin_Views_DashboardPlugin)

namespace veltrin::test {
namespace {

// The root sets isMobile to false for every window size, so a change of layout in these tests
// comes from the body size and not from the view mode. pageActive feeds the activity scope and can
// be switched from C++ through the page's parent item.
const QByteArray kPage = R"(
import QtQuick
import Veltrin.Widgets
import Veltrin.Views.Dashboard
Item {
    anchors.fill: parent
    property bool pageActive: true
    ViewScope.isMobile: false
    PageActivityScope.active: pageActive
    DashboardView { objectName: "page"; anchors.fill: parent }
}
)";

// The kit scene has a fixed size, and the test loads it in a window of the same 360 x 236. The
// object names are for the checks by value; the unnamed items are covered by the picture only.
// Moving or recolouring anything here changes that picture.
const QByteArray kKit = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Views.Dashboard
Rectangle {
    width: 360; height: 236
    color: DashboardStyle.page
    DashboardCard {
        objectName: "card"
        x: 12; y: 12; width: 336; height: 108
        semanticLabel: "Card"
        DashboardCardHeader {
            width: parent.width
            glyph: "dashboard"
            title: "Network speed"
            chevron: true
            trailing: [ DashboardChip { label: "01:00:00" } ]
        }
        Row {
            y: 36
            spacing: 8
            DashboardChip { objectName: "idleChip"; label: "Idle" }
            DashboardChip { label: "99,999"; tone: "ok" }
            DashboardChip { label: "1.5 KB"; tone: "warn" }
        }
    }
    Row {
        x: 12; y: 136
        spacing: 12
        ShapeBadge { objectName: "circle"; width: 44; height: 44; size: 44; shape: "circle"; color: Theme.primary
            Text { anchors.centerIn: parent; text: "A"; color: Theme.onPrimary; textFormat: Text.PlainText
                   AppText.style: AppText.Headline } }
        ShapeBadge { width: 44; height: 44; size: 44; shape: "cookie6"; color: DashboardStyle.softPrimary
                     shapeRotation: Math.PI / 2; borderColor: Theme.primary; borderWidth: 2 }
        ShapeBadge { objectName: "flag"; width: 44; height: 44; size: 44; shape: "cookie9"; color: DashboardStyle.block
                     borderColor: Theme.onSurface; borderWidth: 1.5 }
        ShapeBadge { width: 44; height: 44; size: 44; shape: "clover8"; color: DashboardStyle.warningContainer }
    }
    DashboardFitText { objectName: "fit"; x: 12; y: 196; width: 160; text: "Dashboard"; style: AppText.Title2; emphasized: true }
}
)";

class DashboardOverState : public StateViewFixture {
protected:
    // Both overrides watch the settings cell, so a later update recomputes them while the page is
    // open. A plain fixed value could not be switched within a test. autoLaunch stands for the
    // lock and developerMode for provider mode.
    std::vector<CellOverride> seeds() const override {
        // The lock and provider mode follow settings the page does not
        // read, so the test can switch them.
        return {widgetEditingDeniedProvider.overrideWith(
                    [](CellRef ref) { return ref.watch(appSettingProvider).autoLaunch(); }),
                providerModeProvider.overrideWith(
                    [](CellRef ref) { return ref.watch(appSettingProvider).developerMode(); })};
    }
    void setProviderMode(bool on) {
        // copyWith changes the one field and keeps the rest, so a widget list stored earlier in
        // the test survives the switch.
        container->controller(appSettingProvider)->update([on](const AppSettingProps &p) {
            return p.copyWith({.developerMode = on});
        });
    }
    void setDenied(bool denied) {
        container->controller(appSettingProvider)->update([denied](const AppSettingProps &p) {
            return p.copyWith({.autoLaunch = denied});
        });
    }
    QObject *page() const { return itemNamed("page"); }
    // The page is looked up on each call and used without a null check, so a scene with an item
    // named "page" must have been loaded first.
    QVariant prop(const char *name) const { return page()->property(name); }
    // The map is a copy taken at the moment of the call. A condition that waits for a change has
    // to call frame() again each time.
    QVariantMap frame() const { return prop("frame").toMap(); }
};

TEST_F(DashboardOverState, TheBodySizeDecidesDensityColumnsAndTheWideLayout) {
    // The list is stored before the page loads and marked as chosen. Without that mark a wide page
    // would show its own default list instead of this one.
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.dashboardWidgets = QList<DashboardWidget>{DashboardWidget::networkSpeed},
                           .dashboardWidgetsChosen = true});
    });
    ASSERT_TRUE(load(kPage, QSize(1200, 900)));
    ASSERT_TRUE(page());
    EXPECT_EQ(textOf("page"), QString());
    EXPECT_EQ(prop("title").toString(), QStringLiteral("Dashboard"));
    // The sizes use the same boundaries as dashboardDensityOf. 900 x 1200 has four columns but is
    // compact, as widths from 860 to 1039 are. 700 x 900 and 700 x 600 both have two columns and
    // differ in density by their height alone.
    struct Case {
        QSize size;
        int density; // 0 mobile, 1 compact, 2 standard
        bool wide;
        int columns;
    } cases[] = {
        {{1200, 900}, 2, true, 4}, {{900, 1200}, 1, true, 4}, {{700, 900}, 2, true, 2},
        {{700, 600}, 1, true, 2},  {{500, 900}, 0, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size.width());
        harness->window()->resize(c.size);
        // A resize reaches the page through events, so the values below are read only once the
        // frame reports the new size. Read earlier, they could belong to the size before.
        ASSERT_TRUE(settles([&] {
            return std::abs(frame().value("width").toDouble() - c.size.width()) < 1 &&
                   std::abs(frame().value("height").toDouble() - c.size.height()) < 1;
        })) << frame().value("width").toDouble()
            << " x " << frame().value("height").toDouble();
        EXPECT_EQ(frame().value("density").toInt(), c.density);
        EXPECT_EQ(prop("wide").toBool(), c.wide);
        EXPECT_EQ(frame().value("columns").toInt(), c.columns);
        // The cards' subtree reads the density of the layout it is in.
        QQuickItem *cards = itemNamed("dashboardCards");
        ASSERT_TRUE(cards);
        EXPECT_EQ(QQmlProperty::read(cards, "columns").toInt(), c.columns);
        QQuickItem *speed = itemNamed("card_networkSpeed");
        ASSERT_TRUE(speed);
        // The scope is asked for on the card's first child, the place where card content reads it.
        // The true argument creates the attached object if the child has none yet, so the check
        // does not depend on the card having used it.
        auto *scope = qobject_cast<views::DashboardDensityScope *>(
            qmlAttachedPropertiesObject<views::DashboardDensityScope>(speed->childItems().value(0), true));
        ASSERT_TRUE(scope);
        EXPECT_EQ(int(scope->density()), c.wide ? c.density : 0);
        EXPECT_EQ(scope->textScale(), 1);
        // The cards start at 16 in the wide layout. In one column the start is the centring inset:
        // at 500 wide (500 - 560) / 2 is negative, so 16 holds there too.
        EXPECT_NEAR(QQmlProperty::read(cards, "x").toDouble(),
                    c.wide ? 16 : std::max(16.0, (c.size.width() - 560) / 2.0), 0.5);
    }
}

// The cards at each layout: the typed rows give the speed and control
// cards two columns of four at least, and no text of a shown card is cut.
TEST_F(DashboardOverState, TextsFitTheirCardsAtEveryLayout) {
    using W = DashboardWidget;
    container->controller(appSettingProvider)->update([](const AppSettingProps &p) {
        return p.copyWith({.dashboardWidgets = QList<W>{W::networkSpeed, W::outboundMode, W::networkTakeover,
                                                        W::intranetIp, W::memoryInfo},
                           .dashboardWidgetsChosen = true});
    });
    ASSERT_TRUE(load(kPage, QSize(1200, 900)));
    // 860 and 640 are the narrowest widths with four and with two columns, where the cards get the
    // least room. 360 does the same for the one column.
    const struct Case {
        QSize size;
        int columns;
    } cases[] = {{{1200, 900}, 4}, {{900, 1200}, 4}, {{860, 900}, 4}, {{700, 900}, 2},
                 {{640, 900}, 2},  {{500, 900}, 1},  {{360, 800}, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size.width());
        harness->window()->resize(c.size);
        QQuickItem *cards = itemNamed("dashboardCards");
        ASSERT_TRUE(cards);
        // Waiting for the column count alone is not enough: the first three sizes all have four
        // columns, so the condition would be met at once by the former layout. The width makes
        // sure that the new size has arrived.
        ASSERT_TRUE(settles([&] {
            return QQmlProperty::read(cards, "columns").toInt() == c.columns &&
                   std::abs(frame().value("width").toDouble() - c.size.width()) < 1;
        }));
        // Events still queued after the resize run before anything is measured, because a text's
        // cut state depends on its final width.
        test::drainEvents();
        // cell is the width of one column and spacing the gap between two. The least width for the
        // speed card is therefore 2 * cell + spacing, or a single cell without a gap where there
        // is one column. Half a pixel is allowed for rounding.
        const double cell = QQmlProperty::read(cards, "cell").toDouble();
        const double spacing = QQmlProperty::read(cards, "spacing").toDouble();
        QQuickItem *speed = itemNamed("card_networkSpeed");
        ASSERT_TRUE(speed);
        // Two columns at least (alone in its row it takes the row); in the
        // wide layout its charts keep the wide card's height, however wide.
        EXPECT_GE(speed->width(), std::min(c.columns, 2) * cell + (std::min(c.columns, 2) - 1) * spacing - 0.5);
        QQuickItem *chart = speed->findChild<QQuickItem *>(QStringLiteral("downloadChart"));
        ASSERT_TRUE(chart);
        // The fixed chart heights apply to the wide layout only, 62 in compact density and 88 in
        // standard. With one column the height is not checked.
        if (c.columns > 1)
            EXPECT_EQ(chart->height(), frame().value("density").toInt() == 1 ? 62 : 88);
        QQuickItem *mode = itemNamed("card_outboundMode");
        QQuickItem *takeover = itemNamed("card_networkTakeover");
        ASSERT_TRUE(mode && takeover);
        // The two control cards share a row of four, one a row else.
        EXPECT_EQ(mode->y() == takeover->y(), c.columns == 4);
        QStringList cut;
        // The lambda calls itself, which needs a named std::function captured by reference; an
        // auto variable could not be used inside its own initializer.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *at) {
            // Returning here leaves out the whole subtree, so texts inside a hidden or fully
            // transparent parent are not counted as cut.
            if (!at->isVisible() || at->opacity() == 0)
                return;
            // The text type is matched by its class name because QQuickText is a private Qt class.
            // inherits also accepts types derived from it, and truncated is the property Qt sets
            // when a text was elided or did not fit.
            if (at->inherits("QQuickText") && at->property("truncated").toBool())
                cut << at->property("text").toString();
            for (QQuickItem *child : at->childItems())
                walk(child);
        };
        for (QQuickItem *card : cards->childItems())
            walk(card);
        // The cut texts are joined and compared with an empty string, so a failure prints which
        // texts were cut and not just that some were.
        EXPECT_EQ(cut.join(u'|').toStdString(), "");
    }
}

TEST_F(DashboardOverState, ProviderModeKeepsAWidePageInOneColumnWithoutForcingTheStatusCard) {
    ASSERT_TRUE(load(kPage, QSize(1200, 900)));
    // The page must be seen wide before the switch. Otherwise the later wait for a page that is
    // not wide could pass before provider mode had any effect.
    ASSERT_TRUE(settles([&] { return prop("wide").toBool(); }));
    EXPECT_EQ(prop("cards").toStringList().value(0), QStringLiteral("currentOutbound"));
    setProviderMode(true);
    ASSERT_TRUE(settles([&] { return !prop("wide").toBool(); }));
    // Provider mode changes the columns only. The density still comes from the size, and 1200 x
    // 900 remains standard.
    EXPECT_EQ(frame().value("density").toInt(), 2);
    EXPECT_EQ(QQmlProperty::read(itemNamed("dashboardCards"), "columns").toInt(), 1);
    // The stored list (never chosen: status and profile), nothing added.
    EXPECT_EQ(prop("cards").toStringList(), QStringList({"currentOutbound", "profiles"}));
    // Switching back restores the wide layout without a reload, so the mode is followed in both
    // directions.
    setProviderMode(false);
    ASSERT_TRUE(settles([&] { return prop("wide").toBool(); }));
}

TEST_F(DashboardOverState, CardsFollowTheStoredOrderAndKeepTheirViews) {
    using W = DashboardWidget;
    // Each call replaces the whole list and marks it as chosen. Cards are added, removed and
    // reordered by storing another list while the page stays loaded.
    const auto store = [&](QList<W> cards) {
        container->controller(appSettingProvider)->update([cards](const AppSettingProps &p) {
            return p.copyWith({.dashboardWidgets = cards, .dashboardWidgetsChosen = true});
        });
    };
    // vpnButton is stored on purpose although it is not offered here: the page has to skip it and
    // keep the order of the others.
    store({W::memoryInfo, W::vpnButton, W::intranetIp, W::networkSpeed});
    ASSERT_TRUE(load(kPage, QSize(500, 900)));
    const auto shownOrder = [&] {
        QStringList kinds;
        QList<QQuickItem *> cards = itemNamed("dashboardCards")->childItems();
        // Cards that are no longer placed remain among the children, so hidden ones are filtered
        // out first. The name prefix leaves out children that are not cards.
        cards.removeIf([](QQuickItem *c) { return !c->isVisible() || !c->objectName().startsWith("card_"); });
        // The order of childItems says nothing about the position on the page, so the cards are
        // sorted by y. That gives a clear order only in one column, where no two cards share a
        // row, which is why the window is 500 wide.
        std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        for (QQuickItem *card : cards)
            kinds << card->objectName().mid(5);
        return kinds;
    };
    // The VPN card is not offered here; the status card has no view yet.
    const QStringList first{"memoryInfo", "intranetIp", "networkSpeed"};
    ASSERT_TRUE(settles([&] { return shownOrder() == first; })) << shownOrder().join(u' ').toStdString();
    // A view is made when its kind is first placed, then kept.
    const auto viewOf = [&](const QString &kind) -> QObject * {
        // The children are walked directly because itemNamed does not find a card that has been
        // taken off the page. The "item" property holds the card's view and is null until one has
        // been made.
        for (QQuickItem *child : itemNamed("dashboardCards")->childItems()) {
            if (child->objectName() == "card_" + kind)
                return child->property("item").value<QObject *>();
        }
        return nullptr;
    };
    // None of these has a view: vpnButton is stored but not offered, and the other three were
    // never placed.
    for (const char *kind : {"vpnButton", "announcement", "outboundMode", "networkTakeover"})
        EXPECT_FALSE(viewOf(kind)) << kind;
    // The pointers taken from here on are compared after the second store. Equal pointers show
    // that the views were moved and not made again, which would lose their state.
    QObject *intranetView = viewOf("intranetIp");
    EXPECT_TRUE(intranetView);
    QQuickItem *memory = itemNamed("card_memoryInfo");
    QQuickItem *speed = itemNamed("card_networkSpeed");
    // 500 is below 592, where centring starts to add space, so the column takes the width less the
    // least inset of 16 on each side.
    EXPECT_NEAR(memory->width(), 500 - 32, 0.5);
    // intranetIp is dropped and the two remaining cards swap places, so one store tests both the
    // removal and the move.
    store({W::networkSpeed, W::memoryInfo});
    const QStringList second{"networkSpeed", "memoryInfo"};
    ASSERT_TRUE(settles([&] { return shownOrder() == second; })) << shownOrder().join(u' ').toStdString();
    // The same views, moved.
    EXPECT_EQ(itemNamed("card_memoryInfo"), memory);
    EXPECT_EQ(itemNamed("card_networkSpeed"), speed);
    // itemNamed finds nothing, yet the loop below still meets the card among the children: it is
    // hidden, not destroyed.
    EXPECT_FALSE(itemNamed("card_intranetIp"));
    // A card that is not placed is idle (no polls, no ticks); a placed
    // one follows the page.
    const auto activeOf = [](QQuickItem *card) { return widgets::PageActivityScope::isActiveOf(card); };
    QQuickItem *intranet = nullptr;
    for (QQuickItem *child : itemNamed("dashboardCards")->childItems()) {
        if (child->objectName() == QStringLiteral("card_intranetIp"))
            intranet = child;
    }
    ASSERT_TRUE(intranet);
    // The hidden card keeps the very view it had, so placing it again needs no new one. What stops
    // its work is the activity scope alone.
    EXPECT_EQ(viewOf("intranetIp"), intranetView);
    EXPECT_FALSE(activeOf(intranet));
    EXPECT_TRUE(activeOf(memory));
    // The page's parent is the root item of the scene, which declares pageActive. Turning it off
    // has to reach a placed card through the scopes in between.
    itemNamed("page")->parentItem()->setProperty("pageActive", false);
    ASSERT_TRUE(settles([&] { return !activeOf(memory); }));
}

TEST_F(DashboardOverState, TheEditToggleAndTheLockThatEndsIt) {
    ASSERT_TRUE(load(kPage, QSize(800, 700)));
    ASSERT_TRUE(page());
    // The list is read again on each call, because the page swaps its actions when edit mode
    // starts or ends.
    const auto actions = [&] { return prop("actions").toList(); };
    // This has to stop the test on failure, since first() is called on the list below and needs at
    // least one entry.
    ASSERT_EQ(actions().size(), 1);
    EXPECT_TRUE(prop("confirmation").isNull());

    // The action arrives as a variant holding a script object. Turning it into a QJSValue makes it
    // possible to call its onPressed function as the button would.
    QJSValue edit = harness->engine().toScriptValue(actions().first());
    EXPECT_EQ(edit.property("glyph").toString(), QStringLiteral("dashboardEdit"));
    EXPECT_EQ(edit.property("tooltip").toString(), QStringLiteral("Edit dashboard"));
    // Never chosen, on a wide page: the wide default list, also as the
    // editor's seed.
    const QStringList wideDefaults{"currentOutbound", "networkSpeed", "outboundMode",  "networkTakeover",
                                   "intranetIp",      "profiles",     "serviceStatus", "memoryInfo",
                                   "connectionStats", "proxyGroups"};
    EXPECT_TRUE(prop("wide").toBool());
    // The list has no vpnButton, since that kind is not offered here. The status card already
    // stands first, so it is not added again.
    EXPECT_EQ(prop("cards").toStringList(), wideDefaults);
    edit.property("onPressed").call();
    ASSERT_TRUE(settles([&] { return prop("editing").toBool(); }));
    EXPECT_EQ(prop("title").toString(), QStringLiteral("Edit dashboard"));
    // The editor starts from the list that was on show and not from the stored one, so entering
    // edit mode on a wide page neither drops nor moves a card.
    EXPECT_EQ(prop("seed").toStringList(), wideDefaults);
    EXPECT_EQ(prop("cards").toStringList(), wideDefaults);
    // While editing, the page has no actions and offers the confirmation instead. Outside edit
    // mode it is the other way round, as the checks before and after show.
    EXPECT_TRUE(actions().isEmpty());
    QJSValue done = harness->engine().toScriptValue(prop("confirmation"));
    EXPECT_EQ(done.property("glyph").toString(), QStringLiteral("dashboardDone"));
    EXPECT_EQ(done.property("tooltip").toString(), QStringLiteral("Done"));
    // While editing a wide page shows the one column.
    EXPECT_EQ(QQmlProperty::read(itemNamed("dashboardCards"), "columns").toInt(), 1);
    done.property("onPressed").call();
    ASSERT_TRUE(settles([&] { return !prop("editing").toBool(); }));
    EXPECT_EQ(prop("title").toString(), QStringLiteral("Dashboard"));
    // The seed lives only as long as edit mode. The next editing session takes a new one from the
    // cards shown then.
    EXPECT_TRUE(prop("seed").isNull());
    // A narrow page shows the stored list (by default status and profile).
    harness->window()->resize(500, 700);
    // No list was ever chosen, so the width picks between two defaults: the long one when wide and
    // the stored pair when narrow. Going back to 800 checks that the narrow visit did not turn the
    // pair into a choice.
    ASSERT_TRUE(settles([&] { return !prop("wide").toBool(); }));
    EXPECT_EQ(prop("cards").toStringList(), QStringList({"currentOutbound", "profiles"}));
    harness->window()->resize(800, 700);
    ASSERT_TRUE(settles([&] { return prop("wide").toBool(); }));

    // The lock ends edit mode and takes the edit button away.
    harness->engine().toScriptValue(actions().first()).property("onPressed").call();
    ASSERT_TRUE(settles([&] { return prop("editing").toBool(); }));
    // The lock is switched on in the middle of editing, without Done being pressed, so edit mode
    // has to end by itself.
    setDenied(true);
    ASSERT_TRUE(settles([&] { return !prop("editing").toBool(); }));
    EXPECT_TRUE(actions().isEmpty());
    EXPECT_FALSE(prop("editingAllowed").toBool());
    setDenied(false);
    // Once the lock is lifted the edit button returns. The actions are empty while editing, so
    // having one action also means that edit mode did not resume.
    ASSERT_TRUE(settles([&] { return actions().size() == 1; }));
    EXPECT_TRUE(controlsWithoutRoleOrName().isEmpty()) << controlsWithoutRoleOrName().join(u'\n').toStdString();
}

TEST_F(DashboardOverState, TheRegistrysTwoFilesAgree) {
    // The probe has no page in it. It only exposes the QML side's lists as properties: kinds that
    // have a view file, kinds marked as built, and the keys of the file map.
    ASSERT_TRUE(load(R"(
import QtQuick
import Veltrin.Views.Dashboard
Item {
    objectName: "probe"
    readonly property var withFile: DashboardRegistry.kinds.map(entry => entry.kind).filter(kind => DashboardCards.urlOf(kind) !== "")
    readonly property var built: DashboardRegistry.builtKinds
    readonly property var named: Object.keys(DashboardCards.files)
}
)"));
    QObject *probe = itemNamed("probe");
    ASSERT_TRUE(probe);
    // The two lists must agree in content and order. A kind marked as built without a file, or a
    // file whose kind is not marked, makes them differ.
    EXPECT_EQ(probe->property("withFile").toStringList(), probe->property("built").toStringList());
    QStringList named = probe->property("named").toStringList();
    QStringList kinds;
    // The names come from the C++ table, so the keys of the QML file map have to match the
    // enumeration's names exactly, including kinds that have no view file yet.
    for (const views::DashboardCardKind &kind : views::dashboardCardKinds())
        kinds << enumName(kind.kind);
    // Both lists are sorted because the order of the keys in the file map carries no meaning.
    named.sort();
    kinds.sort();
    EXPECT_EQ(named, kinds);
}

TEST_F(DashboardOverState, TheKitsHeaderChipsAndBadges) {
    ASSERT_TRUE(load(kKit, QSize(360, 236)));
    EXPECT_TRUE(controlsWithoutRoleOrName().isEmpty()) << controlsWithoutRoleOrName().join(u'\n').toStdString();
    // The badge's outline: a circle of the item's size about its centre.
    auto *circle = qobject_cast<views::ShapeBadge *>(itemNamed("circle"));
    ASSERT_TRUE(circle);
    // The badge is 44 wide, so its centre is at (22, 22) and each point of the outline should be
    // 22 away from it. The 0.6 allows for the curve being only close to a true circle.
    for (const QPointF &p : circle->outline())
        EXPECT_NEAR(std::hypot(p.x() - 22, p.y() - 22), 22, 0.6);
    auto *flag = qobject_cast<views::ShapeBadge *>(itemNamed("flag"));
    ASSERT_TRUE(flag);
    // The flag's path is known only at run time, so it is set from C++ and not in the scene text.
    // It must be loaded as soon as the setter returns, since the next check does not wait. It must
    // also be set before the picture is taken.
    flag->setFlagSource(QUrl::fromLocalFile(testPath(ORBELITH_UI_FIXTURES "/flag.svg")));
    EXPECT_TRUE(flag->flagLoaded());
    // The fit text keeps its size where it fits.
    EXPECT_EQ(QQmlProperty::read(itemNamed("fit"), "fitScale").toDouble(), 1);
    // GTEST_SKIP leaves the test at once, so the checks that need no rendering come before it and
    // only the picture comparison follows.
    if (harness->softwareRendering())
        GTEST_SKIP() << "no geometry without a display";
    EXPECT_TRUE(matchesGolden(grab(), QStringLiteral("dashboard-kit"), 24));
}

TEST_F(DashboardOverState, ConnectedSegmentsFollowTheTextDirectionAndThePressedOneIsRaised) {
    // childrenInherit carries the mirroring from the host down to the group, so switching the one
    // rtl property turns the whole row. The buttons have no size of their own here; the group
    // shares out its width.
    ASSERT_TRUE(load(R"(
import QtQuick
import Veltrin.Views.Dashboard
Item {
    objectName: "host"
    width: 300; height: 60
    property bool rtl: false
    property int taps: 0
    LayoutMirroring.enabled: rtl
    LayoutMirroring.childrenInherit: true
    DashboardConnectedGroup {
        objectName: "group"
        width: 300; height: 40
        DashboardConnectedButton { objectName: "a"; first: true; semanticLabel: "Rule"; tapped: () => parent.parent.taps++ }
        DashboardConnectedButton { objectName: "b"; semanticLabel: "Global"; tapped: () => parent.parent.taps++ }
        DashboardConnectedButton { objectName: "c"; last: true; semanticLabel: "Direct"; tapped: () => parent.parent.taps++ }
    }
}
)",
                     QSize(300, 60)));
    QQuickItem *a = itemNamed("a");
    QQuickItem *b = itemNamed("b");
    QQuickItem *c = itemNamed("c");
    QQuickItem *group = itemNamed("group");
    ASSERT_TRUE(a && b && c && group);
    EXPECT_TRUE(controlsWithoutRoleOrName().isEmpty()) << controlsWithoutRoleOrName().join(u'\n').toStdString();
    // The radii are those of button a, the first segment. Its outer end is rounded by 16 and the
    // end towards its neighbour by 6. When the row is mirrored a stands on the right, so left and
    // right swap.
    struct Case {
        bool rtl;
        bool aLeftOfC;
        double aLeft, aRight;
    } cases[] = {{false, true, 16, 6}, {true, false, 6, 16}};
    for (const Case &k : cases) {
        itemNamed("host")->setProperty("rtl", k.rtl);
        ASSERT_TRUE(settles([&] { return (a->x() < c->x()) == k.aLeftOfC; }));
        // The three segments are equally wide and the gaps take 6 of the 300, which leaves 294 / 3
        // = 98 for each, whatever the direction.
        EXPECT_NEAR(b->width(), (300 - 6) / 3.0, 0.01);
        EXPECT_EQ(a->property("leftRadius").toDouble(), k.aLeft);
        EXPECT_EQ(a->property("rightRadius").toDouble(), k.aRight);
    }
    // The direction is put back and the move awaited, so the click point below is worked out from
    // a settled row.
    itemNamed("host")->setProperty("rtl", false);
    ASSERT_TRUE(settles([&] { return a->x() < c->x(); }));
    // The middle segment pressed: drawn over both neighbours, tapped once.
    const QPoint middle = b->mapToScene(QPointF(b->width() / 2, b->height() / 2)).toPoint();
    // The click is given in window coordinates, hence the mapping to the scene. mouseClick presses
    // and releases, and the wait comes after it, so the segment has to stay raised beyond the
    // release.
    QTest::mouseClick(harness->window(), Qt::LeftButton, {}, middle);
    ASSERT_TRUE(settles([&] { return group->property("raised").value<QQuickItem *>() == b; }));
    EXPECT_GT(b->z(), a->z());
    EXPECT_GT(b->z(), c->z());
    EXPECT_TRUE(settles([&] { return itemNamed("host")->property("taps").toInt() == 1; }));
    // Removed from the row, it is forgotten.
    b->setParentItem(nullptr);
    // The group must drop its reference when the segment leaves, or it would go on pointing to an
    // item that is no longer its own and may be deleted. setParentItem changes only the visual
    // parent, so b itself is still alive here.
    EXPECT_EQ(group->property("raised").value<QQuickItem *>(), nullptr);
    b->setParentItem(group);
}

TEST_F(DashboardOverState, ATappableCardTakesFocusTheSwitchRowAsksAndTheFadeOutFades) {
    // In the handlers, parent.parent leads from the item through the Column to the host, which
    // holds the counters. Wrapping an item in another one would break that path. The sizes are
    // used below: clicks aim at the middle of a 300 x 40 card, and the fade is 30 high.
    ASSERT_TRUE(load(R"(
import QtQuick
import Veltrin.Views.Dashboard
Rectangle {
    objectName: "host"
    width: 320; height: 240
    color: "white"
    property int taps: 0
    property var asked: []
    Column {
        x: 10; y: 10; spacing: 10
        DashboardCard { objectName: "plain"; width: 300; height: 40; semanticLabel: "Plain" }
        DashboardCard { objectName: "tappable"; width: 300; height: 40; semanticLabel: "Open"
                        tapped: () => parent.parent.taps++ }
        DashboardSwitchRow { objectName: "row"; width: 300; height: 60; glyph: "dashboard"; title: "System proxy"
                             subtitle: "On"; value: false; changed: v => parent.parent.asked = parent.parent.asked.concat([v]) }
        DashboardFadeOut { objectName: "fade"; width: 300; height: 30
            Rectangle { width: 300; height: 30; color: "red" } }
    }
}
)",
                     QSize(320, 240)));
    harness->window()->show();
    // The test sends keys to this window and samples its pixels, so it waits until the window is
    // really on screen. Before that, focus and input may not arrive.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness->window()));
    EXPECT_TRUE(controlsWithoutRoleOrName().isEmpty()) << controlsWithoutRoleOrName().join(u'\n').toStdString();
    QQuickItem *plain = itemNamed("plain");
    QQuickItem *tappable = itemNamed("tappable");
    // Only the card with a tapped handler joins the tab order; the plain one must not become an
    // empty stop for keyboard users.
    EXPECT_FALSE(plain->activeFocusOnTab());
    EXPECT_TRUE(tappable->activeFocusOnTab());
    tappable->forceActiveFocus(Qt::TabFocusReason);
    // Space on the focused card has to do the same as a click, and the counter goes to 1.
    QTest::keyClick(harness->window(), Qt::Key_Space);
    EXPECT_TRUE(settles([&] { return itemNamed("host")->property("taps").toInt() == 1; }));
    // The plain card is clicked first and must add nothing, so after both clicks the count is 2:
    // one from the key and one from the tappable card.
    QTest::mouseClick(harness->window(), Qt::LeftButton, {}, plain->mapToScene(QPointF(150, 20)).toPoint());
    QTest::mouseClick(harness->window(), Qt::LeftButton, {}, tappable->mapToScene(QPointF(150, 20)).toPoint());
    EXPECT_TRUE(settles([&] { return itemNamed("host")->property("taps").toInt() == 2; }));

    // The row's switch asks for the other value and is named by the title.
    QQuickItem *toggle = itemNamed("dashboardSwitch");
    ASSERT_TRUE(toggle);
    // The switch has no label of its own next to it, so it takes the row's title as its accessible
    // name.
    EXPECT_EQ(toggle->property("name").toString(), QStringLiteral("System proxy"));
    QTest::mouseClick(harness->window(), Qt::LeftButton, {},
                      toggle->mapToScene(QPointF(toggle->width() / 2, toggle->height() / 2)).toPoint());
    // The row starts with value false, so the single request recorded has to be true: the handler
    // receives the wanted value, not the current one.
    ASSERT_TRUE(settles([&] { return itemNamed("host")->property("asked").toList().size() == 1; }));
    EXPECT_TRUE(itemNamed("host")->property("asked").toList().first().toBool());

    // The checks above need no shader effects and have already run when the test is skipped here;
    // only the pixel samples are left out.
    if (harness->softwareRendering())
        GTEST_SKIP() << "no shader effects without a display";
    // 30 high: no solid part, the list fades from its top to nothing at its
    // bottom edge (over white).
    const QImage picture = grab();
    // Scene positions are in logical units and the picture is in device pixels, so each position
    // is multiplied by the ratio before a pixel is read.
    const qreal ratio = picture.devicePixelRatio();
    QQuickItem *fade = itemNamed("fade");
    // 0.5 and 29.5 are the middles of the first and last logical rows of the 30 high item. A
    // position of exactly 30 would already lie outside it.
    const QPointF top = fade->mapToScene(QPointF(150, 0.5)) * ratio;
    const QPointF bottom = fade->mapToScene(QPointF(150, 29.5)) * ratio;
    const QColor topColour = picture.pixelColor(top.toPoint());
    const QColor bottomColour = picture.pixelColor(bottom.toPoint());
    // Red over white has a full red channel at any opacity, so green tells how far the fade has
    // gone. Below 20 of 255 means that at least about 92 % of the red is left; above 235 means
    // that less than about 8 % is.
    EXPECT_GT(topColour.red(), 240);
    EXPECT_LT(topColour.green(), 20) << "the top is nearly solid red";
    EXPECT_GT(bottomColour.green(), 235) << "the bottom edge shows the white behind";
}

} // namespace
} // namespace veltrin::test
