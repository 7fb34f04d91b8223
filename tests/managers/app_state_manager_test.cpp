// The application-state manager keeps the settings file in step while the
// application runs: a changed setting is in the real settings file shortly
// after, without an exit.
#include "managers_fixture.h"

#include "tests/support/json_text.h"
#include "veltrin/common/preferences.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/managers/app_state_manager.h"
#include "veltrin/state/database_lists.h"

namespace veltrin::test {
namespace {

// Puts a file-backed preferences store under the manager, so a save is judged by what can be read
// back from disk and not by what a cell holds.
class AppStateManagerTest : public ManagersTest {
protected:
    void SetUp() override {
        ManagersTest::SetUp();
        // A file left by an earlier test would let storedLocale answer before this test has saved
        // anything.
        QFile::remove(appPath().sharedPreferencesPath());
        resetPreferencesForTesting();
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
    }
    void TearDown() override {
        // The debouncer is not owned by the fixture, so a save still waiting here could fire after
        // the test's container is gone. It is cancelled before the base class takes its parts
        // down.
        debouncer().cancel(TaskTag(QStringLiteral("savePreferences")));
        ManagersTest::TearDown();
        resetPreferencesForTesting();
    }

    // The locale setting as the settings file holds it; nothing before a save.
    static std::optional<std::string> storedLocale() {
        QFile file(appPath().sharedPreferencesPath());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        // The file has two layers: an outer object, and under its config key a string that is JSON
        // text again, hence the second parse. Text that does not parse fails the object check and
        // counts as nothing stored, so a caller that polls simply tries again.
        const Json stored = parseOrDiscarded(file.readAll().toStdString());
        if (!stored.is_object() || !stored.contains("orbelith.config"))
            return std::nullopt;
        const Json config = parseOrDiscarded(stored["orbelith.config"].get<std::string>());
        const Json::json_pointer path("/appSettingProps/locale");
        // The path is checked before it is read, because at() throws on a missing path.
        if (!config.is_object() || !config.contains(path) || !config.at(path).is_string())
            return std::nullopt;
        return config.at(path).get<std::string>();
    }
};

TEST_F(AppStateManagerTest, AChangedSettingReachesTheFileWhileTheApplicationRuns) {
    makeContainer();
    AppStateManager manager(*container);
    // The settings as read at start-up are not written back.
    EXPECT_FALSE(debouncer().isPending(TaskTag(QStringLiteral("savePreferences"))));

    // Two changes in a row: the file must end with the second. If "fr" is written in between, the
    // wait below goes on until "ja" is there.
    for (const char *locale : {"fr", "ja"})
        container->controller(appSettingProvider)->update([locale](AppSettingProps p) {
            return p.copyWith({.locale = QString::fromLatin1(locale)});
        });
    EXPECT_TRUE(spinUntil([] { return storedLocale() == std::optional<std::string>("ja"); }))
        << storedLocale().value_or("<none>");
}

TEST_F(AppStateManagerTest, GroupIconsAndIconSetCoversAreDecodedAhead) {
    makeContainer();
    QList<QStringList> asked;
    // The callback receives each list of image sources the manager asks for, so requests are
    // recorded here as whole lists.
    AppStateManager manager(*container, [&asked](QStringList sources) { asked.append(sources); });
    const auto group = [](const char *name, const char *icon) {
        return Group(
            {.type = GroupType::Selector, .icon = QString::fromLatin1(icon), .name = QString::fromLatin1(name)});
    };
    const auto askedFor = [&asked](const QStringList &sources) { return asked.contains(sources); };

    container->controller(groupsProvider)->setState(QList<Group>{group("A", "https://a.test/a.png"), group("B", "")});
    // A group without an icon keeps its place as an empty entry, so two groups give two sources.
    // The null QString() compares equal to the empty one.
    EXPECT_TRUE(askedFor({QStringLiteral("https://a.test/a.png"), QString()}));
    // The same groups again ask nothing.
    const qsizetype before = asked.size();
    // This is a newly built list with equal contents, so sameness has to be judged by value.
    container->controller(groupsProvider)->setState(QList<Group>{group("A", "https://a.test/a.png"), group("B", "")});
    EXPECT_EQ(asked.size(), before);
    container->controller(groupsProvider)->setState(QList<Group>{group("A", "https://a.test/b.png")});
    EXPECT_TRUE(askedFor({QStringLiteral("https://a.test/b.png")}));

    // Each icon set's cover, once the list is read.
    container->controller(iconSetsProvider)
        ->put(IconSet({.id = 1,
                       .name = QStringLiteral("Flags"),
                       .icons = {IconSetIcon(
                           {.name = QStringLiteral("jp.png"), .url = QStringLiteral("https://i.test/jp.png")})}}));
    // The group requests above are checked straight after setState, without running the event
    // loop; this one may arrive later and is waited for.
    EXPECT_TRUE(spinUntil([&] { return askedFor({QStringLiteral("https://i.test/jp.png")}); }));
}

} // namespace
} // namespace veltrin::test
