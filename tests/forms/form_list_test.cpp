// A form list over a table of settings in a real window over a state
// container, as a user meets it: each row shows its field (titles, an
// on/off-valued switch, options by label, a row that shows only while
// another field holds), a pick or a toggle writes the cell through the
// settings command, a screen reader finds one named control per row; a
// managed row is locked (its key given, or found in the key table), taken
// over after confirmation and handed back through its context menu; and
// the rows' looks under a display.
#include "state_view_fixture.h"
#include "tests/support/state/recording_presenter.h"
#include "veltrin/actions/managed_settings_action.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/forms/settings_field_source.h"
#include "veltrin/kit/motion.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/route.h"
#include "veltrin/navigation/route_animation.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QQmlProperty>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

using forms::FieldKind;
using forms::FormModel;
using forms::FormSchema;
using forms::FormView;

QString s(const char *text) { return QString::fromUtf8(text); }

// Appearance by label keys, pure black only while dark, Allow LAN with its
// key, IPv6 without one (the key table has it), the geodata loader's
// switch over two texts and the log level by fixed labels.
FormSchema table() {
    FormSchema schema;
    schema.fields = {
        {.key = s("themeSetting.themeMode"),
         .kind = FieldKind::Options,
         .labelKey = s("themeMode"),
         .choices = {{s("system"), s("system"), {}}, {s("light"), s("light"), {}}, {s("dark"), s("dark"), {}}}},
        {.key = s("themeSetting.pureBlack"),
         .labelKey = s("pureBlack"),
         .shown = [](const FormView &form) { return form.valueOf(s("themeSetting.themeMode")) == s("dark"); }},
        {.key = s("patchClashConfig.allowLan"), .labelKey = s("allowLan"), .managedKey = s("clash.allow-lan")},
        {.key = s("patchClashConfig.ipv6"), .label = s("IPv6")},
        {.key = s("patchClashConfig.geodataLoader"),
         .labelKey = s("geodataLoader"),
         .onValue = s("memconservative"),
         .offValue = s("standard")},
        {.key = s("patchClashConfig.logLevel"),
         .kind = FieldKind::Options,
         .labelKey = s("logLevel"),
         .choices = {{s("error"), {}, s("ERROR")}, {s("info"), {}, s("INFO")}, {s("debug"), {}, s("DEBUG")}}},
    };
    return schema;
}

// The list on a navigator's page: a row's menu is a popup route.
const QByteArray kPage = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Navigation
import Veltrin.Forms
Item {
    id: scene
    width: 360; height: 440
    ViewScope.isMobile: false
    property FormModel form: null
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: Theme.page
        initialPage: Component { Item {
            FormList { objectName: "list"; anchors.fill: parent; anchors.margins: 12; form: scene.form }
        } }
    }
}
)";

class FormListOverState : public StateViewFixture {
protected:
    std::vector<CellOverride> seeds() const override {
        return {currentProfileProvider.overrideWithValue(std::nullopt),
                themeSettingProvider.overrideWithValue(
                    ThemeProps().copyWith({.primaryColor = 0xff4f7a3a, .themeMode = ThemeMode::dark}))};
    }
    void SetUp() override {
        StateViewFixture::SetUp();
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        kit::Motion::instance()->setReduced(true);
        presenter = std::make_shared<RecordingPresenter>();
        dialogs().setPresenter(presenter);
    }
    void TearDown() override {
        harness.reset();
        form.reset();
        source.reset();
        dialogs().setPresenter(nullptr);
        kit::Motion::instance()->setReduced(false);
        StateViewFixture::TearDown();
    }
    // The page shown with the table's form.
    bool open() {
        source = std::make_unique<forms::SettingsFieldSource>();
        form = std::make_unique<FormModel>(table(), source.get(), FormModel::Mode::Live);
        if (!load(kPage, QSize(360, 440)))
            return false;
        view->setProperty("form", QVariant::fromValue(form.get()));
        harness->window()->show();
        return QTest::qWaitForWindowExposed(harness->window()) && settles([&] { return row("Allow LAN"); });
    }
    // The shown form row titled `title`, and the managed setting around it.
    QQuickItem *row(const char *title) const { return formRow(s(title)); }
    QQuickItem *managed(const char *title) const {
        QQuickItem *at = row(title);
        while (at && at->metaObject()->indexOfProperty("releasable") < 0)
            at = at->parentItem();
        return at;
    }
    static QQuickItem *shownItemNamed(QQuickItem *root, const char *name) {
        if (!root || !root->isVisible())
            return nullptr;
        if (root->objectName() == QLatin1String(name))
            return root;
        for (QQuickItem *child : root->childItems())
            if (QQuickItem *found = shownItemNamed(child, name))
                return found;
        return nullptr;
    }
    QPointF centreOf(QQuickItem *item) const {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    }
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(harness->window(), button, Qt::NoModifier, centreOf(item).toPoint());
    }
    std::optional<AccessibleNode> control(const QString &name, QAccessible::Role role) const {
        const QList<AccessibleNode> tree = accessibleTree();
        const auto it = std::find_if(tree.begin(), tree.end(),
                                     [&](const AccessibleNode &n) { return n.name == name && n.role == role; });
        return it == tree.end() ? std::nullopt : std::optional<AccessibleNode>(*it);
    }
    bool allowLan() const { return container->read(patchClashConfigProvider).allowLan(); }

    std::shared_ptr<RecordingPresenter> presenter;
    std::unique_ptr<forms::SettingsFieldSource> source;
    std::unique_ptr<FormModel> form;
};

TEST_F(FormListOverState, RowsShowTheirFieldsWriteTheirCellsAndNameEveryControl) {
    ASSERT_TRUE(open());
    EXPECT_TRUE(row("Appearance"));
    EXPECT_EQ(row("Appearance")->property("value").toString(), s("dark"));
    EXPECT_TRUE(row("Pure black"));
    EXPECT_TRUE(settles([&] { return row("Geo low-memory mode")->property("checked").toBool(); }));
    EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
    for (const char *name : {"Pure black", "Allow LAN", "IPv6", "Geo low-memory mode"})
        EXPECT_TRUE(control(s(name), QAccessible::CheckBox)) << name;

    // A click on the switch writes the off value.
    click(row("Geo low-memory mode"));
    EXPECT_TRUE(
        settles([&] { return container->read(patchClashConfigProvider).geodataLoader() == GeodataLoader::standard; }));

    // A field that stops holding takes its dependent row out of the tree.
    container->controller(themeSettingProvider)->update([](const ThemeProps &p) {
        return p.copyWith({.themeMode = ThemeMode::light});
    });
    EXPECT_TRUE(settles([&] { return !row("Pure black") && !control(s("Pure black"), QAccessible::CheckBox); }));
    EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
}

TEST_F(FormListOverState, ARowWithoutAKeyIsLockedByTheKeyTable) {
    ASSERT_TRUE(open());
    set(managedClashKeysProvider, SettingKeys{{s("clash.ipv6")}});
    ASSERT_TRUE(settles([&] { return managed("IPv6")->property("locked").toBool(); }));
    EXPECT_FALSE(managed("Allow LAN")->property("locked").toBool());
    // Dimmed for a screen reader too, and reachable: one button to take it over.
    EXPECT_TRUE(settles([&] {
        const auto node = control(s("IPv6"), QAccessible::CheckBox);
        return !node || !node->enabled;
    }));
    EXPECT_EQ(controlsWithoutRoleOrName(), QStringList());
    // Refused (the question answered no): the value stays.
    const bool ipv6 = container->read(patchClashConfigProvider).ipv6();
    click(row("IPv6"));
    ASSERT_TRUE(settles([&] { return presenter->messages.size() == 1; }));
    QTest::qWait(50);
    EXPECT_EQ(container->read(patchClashConfigProvider).ipv6(), ipv6);
}

TEST_F(FormListOverState, AManagedRowIsLockedTakenOverAndHandedBack) {
    set(managedClashKeysProvider, SettingKeys{{s("clash.allow-lan")}});
    ASSERT_TRUE(open());
    QQuickItem *content = harness->window()->contentItem();
    QQuickItem *lan = managed("Allow LAN");
    ASSERT_TRUE(lan);
    ASSERT_TRUE(settles([&] { return lan->property("locked").toBool(); }));
    QQuickItem *guard = shownItemNamed(lan, "lockGuard");
    ASSERT_TRUE(guard);
    EXPECT_FALSE(managed("IPv6")->property("locked").toBool());

    // A cancelled question leaves the row locked and the value as it was.
    presenter->confirmMessages = false;
    click(guard);
    ASSERT_TRUE(settles([&] { return presenter->messages.size() == 1; }));
    EXPECT_EQ(presenter->messages[0].title, s("Managed by your provider"));
    EXPECT_EQ(presenter->messages[0].confirm, s("Change"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(lan->property("locked").toBool());
    EXPECT_FALSE(allowLan());
    // Enter on the focused locked row asks as a tap does; the row's own
    // switch takes no input meanwhile.
    guard->forceActiveFocus();
    QTest::keyClick(harness->window(), Qt::Key_Return);
    ASSERT_TRUE(settles([&] { return presenter->messages.size() == 2; }));
    QQuickItem *toggle = row("Allow LAN");
    EXPECT_FALSE(toggle->isEnabled());

    // Confirmed: owned, and the toggle flips in the same gesture.
    presenter->confirmMessages = true;
    click(guard);
    ASSERT_TRUE(settles([&] { return allowLan(); }));
    EXPECT_FALSE(lan->property("locked").toBool());
    EXPECT_TRUE(settles([&] { return lan->property("releasable").toBool(); }));
    EXPECT_FALSE(guard->isVisible());
    EXPECT_TRUE(container->read(appSettingProvider).ownedSettings().contains(s("clash.allow-lan")));

    // The row works again; then its menu hands the setting back.
    click(toggle);
    ASSERT_TRUE(settles([&] { return !allowLan(); }));
    // Applying the profile again brings the provider's keys back, as the
    // profile's header settings would.
    container->controller(managedSettingsActionProvider)
        ->setReapplyForTesting([](StateContainer &cells, const std::optional<Profile> &) {
            cells.controller(managedClashKeysProvider)->set(SettingKeys{{s("clash.allow-lan")}});
        });
    // The menu holds exactly the one entry; the Menu key from the focused
    // row opens it as a right click does.
    QQuickItem *region = shownItemNamed(lan, "handBackRegion");
    ASSERT_TRUE(region);
    EXPECT_EQ(QQmlProperty::read(region, s("menuItems")).toList().size(), 1);
    toggle->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(harness->window(), Qt::Key_Menu);
    ASSERT_TRUE(settles([&] { return lan->property("menuOpen").toBool(); }));
    QTest::keyClick(harness->window(), Qt::Key_Escape);
    ASSERT_TRUE(settles([&] { return !lan->property("menuOpen").toBool(); }));
    click(lan, Qt::RightButton);
    ASSERT_TRUE(settles([&] { return lan->property("menuOpen").toBool(); }));
    QQuickItem *handBack = nullptr;
    ASSERT_TRUE(settles([&] {
        handBack = shownItemNamed(content, "menuRow Hand back to provider");
        return handBack != nullptr && handBack->height() > 0 && handBack->opacity() > 0.99;
    }));
    click(handBack);
    EXPECT_TRUE(settles([&] { return !lan->property("menuOpen").toBool(); }));
    ASSERT_TRUE(settles([&] { return lan->property("locked").toBool(); }));
    EXPECT_FALSE(container->read(appSettingProvider).ownedSettings().contains(s("clash.allow-lan")));
}

TEST_F(FormListOverState, AnOptionsPickWritesItsCell) {
    ASSERT_TRUE(open());
    QQuickItem *content = harness->window()->contentItem();
    QQuickItem *level = row("Log level");
    ASSERT_TRUE(level);
    auto *navigator = view->findChild<navigation::Navigator *>(s("nav"));
    ASSERT_TRUE(navigator);
    // The menu is open and at rest (a press while it grows may miss its row).
    const auto menuAtRest = [&] {
        navigation::Route *route = navigator->current();
        return route && route->kind() == navigation::Route::Popup &&
               route->animation()->status() == navigation::RouteAnimation::Completed;
    };
    const auto logLevel = [&] { return container->read(patchClashConfigProvider).logLevel(); };
    // One menu row per option, labelled. With motion the pick waits for the
    // closing morph; without it the route is gone at once and the pick runs then.
    for (const bool reduced : {false, true}) {
        kit::Motion::instance()->setReduced(reduced);
        for (const auto &[label, value] : {std::pair{"DEBUG", LogLevel::debug}, std::pair{"ERROR", LogLevel::error}}) {
            click(shownItemNamed(level, "optionsValue"));
            QQuickItem *pick = nullptr;
            ASSERT_TRUE(settles([&] {
                pick = shownItemNamed(content, (QByteArray("menuRow ") + label).constData());
                return pick && menuAtRest();
            })) << label
                << " reduced " << reduced;
            click(pick);
            ASSERT_TRUE(settles([&] { return logLevel() == value; })) << label << " reduced " << reduced;
        }
    }
}

TEST_F(FormListOverState, LockedAndUnlockedRowsMatchTheGoldenImage) {
    // Both managed; the user took IPv6 over (the open lock).
    set(managedClashKeysProvider, SettingKeys{{s("clash.allow-lan"), s("clash.ipv6")}});
    container->controller(appSettingProvider)->update([](const AppSettingProps &props) {
        return props.copyWith({.ownedSettings = props.ownedSettings().inserted(s("clash.ipv6"))});
    });
    ASSERT_TRUE(open());
    ASSERT_TRUE(settles([&] {
        return managed("Allow LAN")->property("locked").toBool() && managed("IPv6")->property("releasable").toBool();
    }));
    if (harness->softwareRendering())
        GTEST_SKIP() << "no display: the software scene graph draws no shapes";
    EXPECT_TRUE(matchesGolden(grab(), s("form-list-rows"), 8));
}

} // namespace
} // namespace veltrin::test
