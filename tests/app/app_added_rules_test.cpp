// The added rules page in the running application: reached from the
// settings hub for the global rules, where a rule added through the rule
// form lands first in the store, back while selecting only clears the
// selection, and a row selected and deleted after the question leaves it;
// and from a profile's Extend page for that profile's own rules, where the
// quick actions add their rules to the profile. The page names every
// control, matches its golden image and draws nothing at rest.
#include "tests/app/real_window.h"
#include "veltrin/database/custom_profile_daos.h"
#include "veltrin/database/database.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/views/profiles/profiles_page.h"

namespace veltrin::test::added_rules_app {

constexpr qint64 kProfile = 11;

QStringList texts(const QList<Rule> &rules) {
    QStringList out;
    for (const Rule &rule : rules)
        out.append(rule.rawValue());
    return out;
}

class AppAddedRulesTest : public RealWindowTest {
protected:
    // Pages land at once, so the golden image meets no transition.
    void beforeLoad() override {
        kit::Motion::instance()->setReduced(true);
        container->controller(globalRulesProvider)
            ->putAll({Rule::parse(u"DOMAIN-SUFFIX,example.com,DIRECT"), Rule::parse(u"GEOIP,CN,REJECT")});
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
    }
    void type(const char *text) {
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window(), *c);
    }
    // What the store holds (the list changes first, the store a moment later).
    bool storedAre(const QStringList &expected, std::optional<qint64> profile = std::nullopt) {
        return spinUntil([&] {
            RulesDao rules = database().rulesDao();
            return texts(await(profile ? rules.queryProfileRules(*profile).get() : rules.queryGlobalRules().get())) ==
                   expected;
        });
    }
    void standStill() {
        for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
        }
        EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
    }
};

TEST_F(AppAddedRulesTest, TheHubsPageAddsThroughTheFormAndDeletesTheSelectedRule) {
    ASSERT_TRUE(storedAre({"DOMAIN-SUFFIX,example.com,DIRECT", "GEOIP,CN,REJECT"}));
    openHubRow(QStringLiteral("Added rules"));
    ASSERT_TRUE(spinUntil([&] { return shown("addedRulesPage") && shown("addedRule", QStringLiteral("GEOIP")); }));

    // Add: the form opens for a new DOMAIN rule to DIRECT; Enter saves.
    settle(500);
    click(shownButtonNamed(shown("addedRulesPage"), QStringLiteral("Add")));
    ASSERT_TRUE(spinUntil([&] { return shown("ruleForm") && shown("formRowText"); }));
    settle(500);
    click(shown("formRowText"));
    type("ads.example");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return shown("ruleForm") == nullptr; }, std::chrono::seconds(20)));
    ASSERT_TRUE(storedAre({"DOMAIN,ads.example,DIRECT", "DOMAIN-SUFFIX,example.com,DIRECT", "GEOIP,CN,REJECT"}));
    ASSERT_TRUE(spinUntil([&] { return shown("addedRule", QStringLiteral("DOMAIN")) != nullptr; }));

    settle(800);
    expectReadable();
    standStill();
    QQuickItem *page = shown("addedRulesPage");
    if (!qEnvironmentVariableIsEmpty("ORBELITH_SHOT"))
        window()->grabWindow().save(qEnvironmentVariable("ORBELITH_SHOT"));
    const qreal ratio = window()->effectiveDevicePixelRatio();
    const QRectF area = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
    EXPECT_TRUE(matchesGoldenIn(
        testPath(ORBELITH_APP_GOLDEN),
        window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), "added-rules", 8));

    // Back while selecting clears the selection and stays on the page.
    click(shownItem(shown("addedRule", QStringLiteral("GEOIP")), QStringLiteral("selectionBox")));
    ASSERT_TRUE(spinUntil([&] { return shownButtonNamed(page, QStringLiteral("Select all")) != nullptr; }));
    QTest::keyClick(window(), Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return shownButtonNamed(page, QStringLiteral("Add")) != nullptr; }));
    EXPECT_EQ(shown("addedRulesPage"), page);

    // Select the GEOIP row by its box; Delete asks, and only "Delete" deletes.
    click(shownItem(shown("addedRule", QStringLiteral("GEOIP")), QStringLiteral("selectionBox")));
    ASSERT_TRUE(spinUntil([&] { return shownButtonNamed(page, QStringLiteral("Select all")) != nullptr; }));
    EXPECT_EQ(shownButtonNamed(page, QStringLiteral("Add")), nullptr);
    click(shownButtonNamed(page, QStringLiteral("Delete")));
    QQuickItem *confirm = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (confirm = shown("confirm")) != nullptr; }));
    settle(300);
    click(confirm);
    ASSERT_TRUE(storedAre({"DOMAIN,ads.example,DIRECT", "DOMAIN-SUFFIX,example.com,DIRECT"}));
    ASSERT_TRUE(spinUntil([&] { return shownButtonNamed(page, QStringLiteral("Add")) != nullptr; }));
}

TEST_F(AppAddedRulesTest, TheExtendPageOpensTheProfilesOwnRules) {
    container->controller(profilesProvider)->put(Profile::normal(QStringLiteral("Work")).copyWith({.id = kProfile}));
    ASSERT_TRUE(spinUntil([&] { return shown("sidebar") != nullptr; }));
    container->controller(currentPageLabelProvider)->setValue(PageLabel::profiles);
    ASSERT_TRUE(spinUntil([&] { return shown("profileCard") != nullptr; }));
    auto *model = shown("profilesPage")->property("model").value<views::ProfilesPage *>();
    ASSERT_TRUE(model);
    model->act(QStringLiteral("extend"), 0);
    ASSERT_TRUE(spinUntil([&] { return shown("editAddedRules") != nullptr; }));
    settle(500);
    click(shown("editAddedRules"));
    ASSERT_TRUE(spinUntil([&] { return shown("addedRulesPage") && shown("listEditorEmpty"); }));
    EXPECT_EQ(shown("listEditorEmpty")->property("label").toString(), QStringLiteral("No Rule yet"));

    // Quick actions: two presets tapped in reverse order come in the sheet's order.
    settle(500);
    click(shownButtonNamed(shown("addedRulesPage"), QStringLiteral("Quick actions")));
    ASSERT_TRUE(spinUntil([&] { return shown("rulePresetSheet") != nullptr; }));
    settle(500);
    click(shown("rulePreset", QStringLiteral("Block DNS over TLS")));
    click(shown("rulePreset", QStringLiteral("Block QUIC")));
    click(shownButtonNamed(shown("rulePresetSheet"), QStringLiteral("Confirm")));
    ASSERT_TRUE(storedAre({"AND,((NETWORK,UDP),(DST-PORT,443)),REJECT-DROP", "DST-PORT,853,REJECT"}, kProfile));
    ASSERT_TRUE(storedAre({"DOMAIN-SUFFIX,example.com,DIRECT", "GEOIP,CN,REJECT"}));
    ASSERT_TRUE(spinUntil([&] { return shown("rulePresetSheet") == nullptr; }, std::chrono::seconds(20)));
    ASSERT_TRUE(spinUntil([&] { return shown("addedRule", QStringLiteral("DST_PORT")) != nullptr; }));
    settle(800);
    expectReadable();
}

} // namespace veltrin::test::added_rules_app
