// Scripts and icon sets: overlapping saves, downloads and deletions of one
// item, and the imports, against the real store and a loopback server.
#include "actions_fixture.h"
#include "veltrin/actions/icon_sets_action.h"
#include "veltrin/actions/scripts_action.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/state/runtime_cells.h"

#include <QPromise>
#include <qcoro/qcorofuture.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Checks that overlapping work on one script or icon set ends in the right stored state, and that
// imports name and refuse sets as they should. The script tests replace the action's fetch with
// one that waits on promises, so a test decides when and in which order downloads are answered.
// Saves and deletions are placed between start and answer, then the file, the stored row, the
// temporary files and the updating keys are read back. The icon set tests fetch from a loopback
// server instead, with a delayed reply where a refresh must be overtaken.
class ScriptsActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        scripts = container->controller(scriptsProvider);
        action = container->controller(scriptsActionProvider).get();
        // The tests look rows up in the script list, so each starts only once the store has
        // delivered its first value.
        ASSERT_TRUE(spinUntil([&] { return container->read(scriptsProvider).hasValue(); }));
    }
    // Makes each download wait until the test answers it.
    void gateDownloads() {
        // Every call appends its own promise, so the position in pending is the order in which
        // downloads began. The coroutine stays suspended on the future until answer() finishes
        // that promise.
        action->fetchText = [this](QString) -> QCoro::Task<QString> {
            auto promise = std::make_shared<QPromise<QString>>();
            promise->start();
            pending.append(promise);
            QFuture<QString> answer = promise->future();
            const QString text = co_await answer;
            co_return text;
        };
    }
    // The result has to be added before finish(), since a finished promise takes no more results.
    // The index counts from the first gated download of the test, not from the last one answered.
    void answer(int index, const QString &text) {
        pending[index]->addResult(text);
        pending[index]->finish();
    }
    // Starts a download and gives a flag set when it has ended.
    std::shared_ptr<bool> startDownload(const Script &script) {
        // The flag is shared because the returned task is dropped while the download still runs.
        // It turns true only when updateScript ends without throwing, so a failed download shows
        // up as a spinUntil timeout.
        auto done = std::make_shared<bool>(false);
        download(action, script, done);
        return done;
    }
    // Its own frame holds what it needs (a lambda's captures would end with
    // the lambda).
    static QCoro::Task<void> download(ScriptsAction *action, Script script, std::shared_ptr<bool> done) {
        QCoro::Task<void> updating = action->updateScript(script);
        co_await updating;
        *done = true;
    }
    // A file that cannot be opened gives an empty string, the same as an empty file.
    static QString fileText(qint64 id) {
        QFile file(appPath().getScriptPath(id));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Names of the temporary download files still in the scripts directory; an empty list means
    // each download removed or renamed its own.
    static QStringList leftovers() {
        return QDir(appPath().homeDirPath() + QStringLiteral("/scripts"))
            .entryList({QStringLiteral("*.download")}, QDir::Files);
    }
    std::optional<Script> stored(qint64 id) const {
        for (const Script &s : scripts->list())
            if (s.id() == id)
                return s;
        return std::nullopt;
    }

    std::shared_ptr<Scripts> scripts;
    ScriptsAction *action = nullptr;
    // Entries are never removed, so indexes keep growing through a test: the four downloads of the
    // first test are 0 to 3.
    QList<std::shared_ptr<QPromise<QString>>> pending;
};

TEST_F(ScriptsActionTest, ADownloadNeverOverwritesWhatCameAfterIt) {
    gateDownloads();
    const Script script = Script::create(QStringLiteral("main"), QStringLiteral("https://example.com/main.js"));
    await(action->saveScript(script, QStringLiteral("v1")));

    // A save during the download wins.
    auto first = startDownload(script);
    await(action->saveScript(script, QStringLiteral("saved")));
    answer(0, QStringLiteral("downloaded"));
    ASSERT_TRUE(spinUntil([&] { return *first; }));
    EXPECT_EQ(fileText(script.id()), QStringLiteral("saved"));

    // Of two downloads only the later one lands, whichever answers first.
    auto second = startDownload(script);
    auto third = startDownload(script);
    // Answered in reverse order on purpose: if the last answer to arrive won, the file would end
    // up as "second".
    answer(2, QStringLiteral("third"));
    answer(1, QStringLiteral("second"));
    ASSERT_TRUE(spinUntil([&] { return *second && *third; }));
    EXPECT_EQ(fileText(script.id()), QStringLiteral("third"));

    // Deleted during the download: no file is written, no row comes back.
    auto fourth = startDownload(script);
    // Only the store's row is deleted here. The script file stays, which is why the text expected
    // below is still "third" and not empty.
    scripts->del(script.id());
    answer(3, QStringLiteral("fourth"));
    ASSERT_TRUE(spinUntil([&] { return *fourth; }));
    settle();
    EXPECT_FALSE(stored(script.id()));
    EXPECT_EQ(fileText(script.id()), QStringLiteral("third"));
    EXPECT_TRUE(leftovers().isEmpty());
    // Overtaken and dropped downloads must clear their updating mark too, or the script would go
    // on showing as updating.
    EXPECT_TRUE(container->read(updatingKeysProvider).isEmpty());
}

TEST_F(ScriptsActionTest, ADownloadStoresANewScriptAndAFailedOneLeavesNothing) {
    TestHttpServer server;
    server.route("/new.js", [](const TestRequest &) { return TestReply::text(200, "// fetched\n"); });
    const Script fresh = Script::create(QStringLiteral("new"), server.url(QStringLiteral("/new.js")).toString());
    // The script was never put in the store, so the row found below can only come from
    // updateScript itself.
    await(action->updateScript(fresh));
    settle();
    ASSERT_TRUE(stored(fresh.id()));
    EXPECT_EQ(stored(fresh.id())->url(), fresh.url());
    EXPECT_EQ(fileText(fresh.id()), QStringLiteral("// fetched\n"));

    // No route is registered for this path, so the download fails and must leave neither a row nor
    // a temporary file.
    const Script missing = Script::create(QStringLiteral("gone"), server.url(QStringLiteral("/gone.js")).toString());
    EXPECT_ANY_THROW(await(action->updateScript(missing)));
    settle();
    EXPECT_FALSE(stored(missing.id()));
    EXPECT_TRUE(leftovers().isEmpty());
    EXPECT_TRUE(container->read(updatingKeysProvider).isEmpty());
}

// Runs the icon set imports and refreshes against a loopback server, with serveSet giving each
// path its document.
class IconSetsActionTest : public ActionsTest {
protected:
    void SetUp() override {
        ActionsTest::SetUp();
        action = container->controller(iconSetsActionProvider).get();
    }
    // The handler copies the document and the delay because it runs after this call has returned.
    // A delay holds back the head of the reply, which leaves time to change the store while a
    // refresh waits.
    void serveSet(const QByteArray &path, const QByteArray &document, int delayMs = 0) {
        server.route(path, [document, delayMs](const TestRequest &) {
            TestReply reply = TestReply::text(200, document);
            reply.headDelayMs = delayMs;
            return reply;
        });
    }
    QList<IconSet> sets() const { return container->controller(iconSetsProvider)->list(); }

    TestHttpServer server;
    IconSetsAction *action = nullptr;
};

// Has no name of its own, so an imported set must take its name from the URL or the file.
constexpr QByteArrayView kIcons = R"({"icons":[{"url":"https://icons.example.com/a.png"}]})";

TEST_F(IconSetsActionTest, ImportNamesTheSetAndReusesAKnownUrl) {
    serveSet("/named.json", R"({"name":" Flags ","icons":[{"url":"https://icons.example.com/a.png"}]})");
    serveSet("/packs/colours.json", kIcons.toByteArray());
    serveSet("/", kIcons.toByteArray());
    struct Case {
        QString path, name, expected;
    };
    // The order of preference for a name: the one passed in, then the document's, trimmed (" Flags
    // " gives "Flags"), then the file name without its suffix, and "Icon sets" when the path has
    // no file name.
    const QList<Case> cases = {
        {QStringLiteral("/named.json"), QString(), QStringLiteral("Flags")},
        {QStringLiteral("/packs/colours.json"), QString(), QStringLiteral("colours")},
        {QStringLiteral("/"), QString(), QStringLiteral("Icon sets")},
        {QStringLiteral("/named.json"), QStringLiteral("Mine"), QStringLiteral("Mine")},
    };
    for (const Case &c : cases) {
        const IconSet set = await(action->importUrl(server.url(c.path).toString(), c.name));
        EXPECT_EQ(set.name(), c.expected) << c.path.toStdString();
        EXPECT_EQ(set.icons().size(), 1);
    }
    settle();
    // The second import of "/named.json" renamed the first set.
    EXPECT_EQ(sets().size(), 3);
}

TEST_F(IconSetsActionTest, BadDocumentsAreRefusedAndStoreNothing) {
    // One text that is not JSON, one object without icons, and one icon whose address is ftp.
    const QList<QByteArray> documents = {"not json", R"({"name":"x"})",
                                         R"({"icons":[{"url":"ftp://icons.example.com/a.png"}]})"};
    for (const QByteArray &document : documents) {
        try {
            // importContent throws directly, without a task to await, so reaching the next line
            // means the document was accepted.
            action->importContent(QStringLiteral("set.json"), QString::fromUtf8(document));
            ADD_FAILURE() << document.toStdString();
        } catch (const MessageException &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Not a valid icon set"));
        }
        serveSet("/bad.json", document);
        EXPECT_THROW(await(action->importUrl(server.url(QStringLiteral("/bad.json")).toString(), QString())),
                     MessageException);
    }
    settle();
    EXPECT_TRUE(sets().isEmpty());
    // A good document still imports after the refusals, named after the file without its directory
    // and suffix.
    EXPECT_EQ(action->importContent(QStringLiteral("/tmp/emoji.json"), QString::fromUtf8(kIcons)).name(),
              QStringLiteral("emoji"));
}

TEST_F(IconSetsActionTest, ARefreshOvertakenByADeleteOrAUrlEditStoresNothing) {
    serveSet("/slow.json", kIcons.toByteArray(), 300);
    // The import supplies a valid set; the copy keeps its id but points at the delayed route, so
    // put() replaces the row and sync() has something slow to fetch.
    const IconSet set = action->importContent(QStringLiteral("local.json"), QString::fromUtf8(kIcons))
                            .copyWith({.url = server.url(QStringLiteral("/slow.json")).toString()});
    container->controller(iconSetsProvider)->put(set);
    settle();

    bool done = false;
    // The captures are references, which holds because the lambda, the set and the flag all live
    // to the end of the test and each refresh is waited for before then.
    auto refresh = [&]() -> QCoro::Task<void> {
        QCoro::Task<IconSet> syncing = action->sync(set);
        co_await syncing;
        done = true;
    };
    refresh();
    // Same id, new URL, stored while the reply is still held back; the late result must not bring
    // the old URL back.
    container->controller(iconSetsProvider)->put(set.copyWith({.url = QStringLiteral("https://elsewhere.example/x")}));
    ASSERT_TRUE(spinUntil([&] { return done; }));
    settle();
    EXPECT_EQ(sets().first().url(), QStringLiteral("https://elsewhere.example/x"));

    done = false;
    // Restores the slow URL so that the second refresh starts from the same state as the first.
    container->controller(iconSetsProvider)->put(set);
    settle();
    refresh();
    container->controller(iconSetsProvider)->del(set.id());
    ASSERT_TRUE(spinUntil([&] { return done; }));
    settle();
    EXPECT_TRUE(sets().isEmpty());
}

} // namespace
