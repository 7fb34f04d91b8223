// The core facade against the stand-in core: the geodata seeding before
// the first initialisation, the work it adds to the handler's operations.
#include "handler_fixture.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/filter_check.h"
#include "veltrin/core/spill_files.h"
#include "veltrin/yaml/yaml.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <csignal>
#include <qcoro/qcorotimer.h>
#include <sys/resource.h>

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// Lowers the file-size limit of this process for its lifetime: a write
// past `bytes` fails midway with EFBIG, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // By default SIGXFSZ ends the process. It has to be ignored before the limit is lowered,
        // so that a write past the limit returns an error instead.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved_;
        // Only the soft limit is lowered. The hard limit stays, since an unprivileged process
        // could not raise it again in the destructor. The limit holds for the whole process, so
        // other files written meanwhile are cut off as well.
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        // Comes after the limit is lifted, so no write can meet the lowered limit with the default
        // action back in place.
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// Puts a CoreController on top of the handler from HandlerTest. Its asset loader makes up the
// contents and notes each name it is asked for, so a test can tell which files were seeded.
class CoreControllerTest : public HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        controller_ = std::make_unique<CoreController>(*handler_, [this](const QString &name) {
            loaded_.append(name);
            return assetBytes(name);
        });
    }

    void TearDown() override {
        // The controller was built on *handler_, so it is destroyed before the base class takes
        // the handler down.
        controller_.reset();
        HandlerTest::TearDown();
    }

    // 64 KiB of a pattern that names the file.
    static QByteArray assetBytes(const QString &name) {
        // A line is the name plus 9 bytes, and one extra repeat makes up for the rounded division.
        // GEOSITE.dat gives lines of 20 bytes: 65536 / 20 + 1 = 3277 repeats, 65540 bytes, cut to
        // 65536. This holds for ASCII names, where characters and bytes count the same.
        return (name.toUtf8() + QByteArrayLiteral(" geodata\n")).repeated(65536 / (name.size() + 9) + 1).left(65536);
    }

    QStringList leftoverTemporaries() const {
        // Hidden files are included, so a temporary file with a leading dot would be found too.
        return QDir(home()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden);
    }

    QString profilePath(qint64 id) const { return appPath().getProfilePath(id); }

    void writeProfile(qint64 id, const QByteArray &text) {
        // Opening a file for writing does not create its directory, so that is made first.
        QDir().mkpath(QFileInfo(profilePath(id)).absolutePath());
        QFile file(profilePath(id));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Method names in the order of the received calls; tests use it to check sequences and to show
    // that no call was made.
    QStringList sentMethods() const {
        QStringList methods;
        for (const Json &call : receivedCalls())
            methods.append(QString::fromStdString(call["method"].get<std::string>()));
        return methods;
    }

    QStringList loaded_;
    std::unique_ptr<CoreController> controller_;
};

TEST_F(CoreControllerTest, InitSeedsOnlyMissingGeodataThenInitialisesTheCore) {
    connectCore();
    // Every seed file but one exists already, with contents the loader would not produce, so an
    // overwritten file would show.
    for (const QString &name : CoreController::geodataSeedFiles())
        if (name != QStringLiteral("GEOSITE.dat"))
            safeWriteAsBytes(home() + u'/' + name, "old");
    // What a seed cut short by a crash left behind goes; other files stay.
    safeWriteAsBytes(home() + QStringLiteral("/GEOSITE.dat.424242.tmp"), "partial");
    // Differs from the name above only in the middle part: digits there, a word here. Clearing up
    // must not go by the .tmp ending alone.
    safeWriteAsBytes(home() + QStringLiteral("/GEOSITE.dat.mine.tmp"), "kept");
    EXPECT_TRUE(await(controller_->init(3)));
    // The loader is not even asked for files that are present.
    EXPECT_EQ(loaded_, QStringList({QStringLiteral("GEOSITE.dat")}));
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/GEOSITE.dat.424242.tmp")));
    EXPECT_TRUE(QFileInfo::exists(home() + QStringLiteral("/GEOSITE.dat.mine.tmp")));
    EXPECT_EQ(readFile(home() + QStringLiteral("/GEOSITE.dat")), assetBytes(QStringLiteral("GEOSITE.dat")));
    EXPECT_EQ(readFile(home() + QStringLiteral("/GEOIP.dat")), "old");
    EXPECT_EQ(lastSent(CoreMethod::initClash),
              std::optional<Json>({{"home-dir", home().toStdString()}, {"version", 3}}));
    EXPECT_TRUE(await(controller_->isInit()));

    // Everything present: nothing is copied.
    loaded_.clear();
    EXPECT_TRUE(await(controller_->init(3)));
    EXPECT_TRUE(loaded_.isEmpty());
    EXPECT_EQ(leftoverTemporaries(), QStringList({QStringLiteral("GEOSITE.dat.mine.tmp")}));
}

TEST_F(CoreControllerTest, AFailedSeedLeavesNoPartialFileAndNoInitialisedCore) {
    connectCore();
    const QString target = home() + QStringLiteral("/GEOIP.metadb");
    {
        // The write stops after 4 KiB of 64 KiB.
        FileSizeLimit limit(4096);
        // The assets are 64 KiB each, so the first one written already breaks off. The limit ends
        // with this block, because the later steps write files again.
        EXPECT_THROW(await(controller_->init(1)), FileSystemException);
    }
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(leftoverTemporaries().isEmpty());
    EXPECT_TRUE(logs_->contains(QStringLiteral("Failed to initialize geo data: "), LogLevel::error));
    // Seeding comes before the core's initialisation, so a failed seed means the core was not
    // asked at all.
    EXPECT_FALSE(lastSent(CoreMethod::initClash));

    // A rename that keeps failing: the same.
    detail::atomicRenameHook() = [](const QString &from, const QString &) {
        throw FileSystemException(QStringLiteral("Rename"), from, QStringLiteral("busy"));
    };
    EXPECT_THROW(await(controller_->init(1)), FileSystemException);
    detail::atomicRenameHook() = detail::renameReplacing;
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(leftoverTemporaries().isEmpty());
    EXPECT_FALSE(await(controller_->isInit()));

    // The next start seeds every file whole.
    EXPECT_TRUE(await(controller_->init(1)));
    // Neither failure above may leave anything behind that makes this run take a file for present
    // and skip it.
    for (const QString &name : CoreController::geodataSeedFiles())
        EXPECT_EQ(readFile(home() + u'/' + name), assetBytes(name)) << name.toStdString();
}

TEST_F(CoreControllerTest, AnAssetTheBuildDoesNotShipIsSkippedWithOneWarning) {
    connectCore();
    // A second controller on the same handler, with its own loader. An empty optional means that
    // the asset is not shipped, which init tolerates; a loader that throws makes init fail, as the
    // next test shows.
    CoreController partial(*handler_, [](const QString &name) -> std::optional<QByteArray> {
        if (name == QStringLiteral("GEOIP.metadb") || name == QStringLiteral("ASN.mmdb"))
            return std::nullopt;
        return assetBytes(name);
    });
    EXPECT_TRUE(await(partial.init(1)));
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/GEOIP.metadb")));
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/ASN.mmdb")));
    EXPECT_EQ(readFile(home() + QStringLiteral("/GEOSITE.dat")), assetBytes(QStringLiteral("GEOSITE.dat")));
    EXPECT_TRUE(lastSent(CoreMethod::initClash));
    QStringList warnings;
    // Errors are gathered along with warnings, so the count of one also rules out an error. Both
    // missing names have to share that single line.
    for (const Log &log : logs_->records())
        if (log.logLevel == LogLevel::warning || log.logLevel == LogLevel::error)
            warnings.append(log.payload);
    ASSERT_EQ(warnings.size(), 1) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings[0].endsWith(
        QStringLiteral("Bundled geodata not shipped, the core fetches its own: GEOIP.metadb, ASN.mmdb")));
}

TEST_F(CoreControllerTest, AnAssetThatCannotBeReadFailsInit) {
    connectCore();
    // The loader throws for every name, so init stops in the seeding, and the checks below expect
    // the exception, an error in the log and no call to the core.
    CoreController bare(*handler_, [](const QString &name) -> std::optional<QByteArray> {
        throw FileSystemException(QStringLiteral("Read"), name, QStringLiteral("Input/output error"));
    });
    EXPECT_THROW(await(bare.init(1)), FileSystemException);
    EXPECT_TRUE(logs_->contains(QStringLiteral("Failed to initialize geo data: "), LogLevel::error));
    EXPECT_FALSE(lastSent(CoreMethod::initClash));
}

// The assets beside the executable: a missing one is none; one that cannot
// be opened (a directory in its place) says once what failed.
TEST_F(CoreControllerTest, BundledAssetsAreReadBesideTheExecutable) {
    // The process id keeps test processes that run side by side from using the same name.
    const QString name = QStringLiteral("test-asset-%1.dat").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(CoreController::loadBundledAsset(name), std::nullopt);

    const QString assets = appPath().executableDirPath() + QStringLiteral("/assets");
    // Noted before mkpath creates the directory, so that the cleanup removes the whole tree only
    // if this test made it.
    const bool created = !QFileInfo::exists(assets);
    const QString path = assets + QStringLiteral("/data/") + name;
    // Makes a directory under the asset's own name, so the path exists but cannot be opened as a
    // file.
    ASSERT_TRUE(QDir().mkpath(path));
    try {
        CoreController::loadBundledAsset(name);
        // Reached only if the line above did not throw.
        ADD_FAILURE() << "a directory was read as an asset";
    } catch (const FileSystemException &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Open failed, path = '") + path + u'\''))
            << e.what();
    }
    // Where the assets directory was there before, only the empty directory of this test is
    // removed and everything else in it stays.
    if (created)
        QDir(assets).removeRecursively();
    else
        QDir().rmdir(path);
}
TEST_F(CoreControllerTest, ReadConfigurationsCarryRulesUnderTheirOwnKey) {
    connectCore(R"({"methods":{
        "getConfig":{"result":{"mode":"rule","rule":["MATCH,DIRECT"]},"once":true},
        "getProfileBase":{"result":{"config":{"mode":"rule","rule":["MATCH,DIRECT"]},"digest":"d"}}}})");
    initCore();
    writeProfile(5, "mode: rule\nproxy-groups:\n  - {name: Proxy, type: select, proxies: [DIRECT]}\n");
    // The core's key "rule" comes back as "rules", with the list unchanged.
    EXPECT_EQ(await(controller_->getConfig(5)), Json({{"mode", "rule"}, {"rules", {"MATCH,DIRECT"}}}));
    EXPECT_EQ(lastSent(CoreMethod::getConfig), std::optional<Json>(profilePath(5).toStdString()));
    // The stand-in's own answer has no "rule": "rules" is then null.
    const Json plain = await(controller_->getConfig(5));
    EXPECT_TRUE(plain["rules"].is_null());
    EXPECT_FALSE(plain.contains("rule"));

    const ProfileBaseAt base = await(controller_->getProfileBase(5));
    EXPECT_EQ(base.path, profilePath(5));
    // The scripted configuration also had a "rule" list; it must no longer be part of config().
    EXPECT_EQ(base.base.config(), Json({{"mode", "rule"}}));
    EXPECT_EQ(base.base.digest(), "d");
    // The stand-in answers the outbounds from the file itself.
    EXPECT_EQ(await(controller_->getProfileOutbounds(5))["proxy-groups"],
              Json::parse(R"([{"name": "Proxy", "type": "select", "proxies": ["DIRECT"]}])"));
}

TEST_F(CoreControllerTest, ValidateProfileDecryptsConvertsOrReportsTheFirstError) {
    connectCore();
    initCore();
    const QByteArray armour = "-----BEGIN AGE ENCRYPTED FILE-----\nYWdlLWVuY3J5cHRpb24=\n";
    const QString encrypted = writeFile(QStringLiteral("encrypted.yaml"), armour);

    // No key: refused before the core is asked.
    const int before = int(receivedCalls().size());
    EXPECT_THROW(await(controller_->validateProfile(encrypted, QString())), AgeSecretKeyRequiredException);
    EXPECT_EQ(receivedCalls().size(), before);

    // With the key: decrypted in place, then valid.
    EXPECT_EQ(await(controller_->validateProfile(encrypted, QStringLiteral("AGE-SECRET-KEY-1STANDIN"))), QString());
    EXPECT_EQ(readFile(encrypted), "mixed-port: 7890\nmode: rule\n");

    // Rejected, nothing to convert: the first error; the file stays.
    const QString words = writeFile(QStringLiteral("words.yaml"), "just words\n");
    // Plain words hold no proxies to convert, so the caller gets the validation error and not one
    // about the conversion.
    EXPECT_EQ(await(controller_->validateProfile(words, QString())),
              "yaml: line 1: cannot unmarshal !!str into config.RawConfig");
    EXPECT_EQ(readFile(words), "just words\n");

    // Rejected, but two proxies convert: rewritten as their configuration,
    // and the second validation answers.
    const QString links = writeFile(QStringLiteral("links.yaml"),
                                    "ss://pw@one.example.test:8388#one\nvless://id@two.example.test:443#two\n");
    EXPECT_EQ(await(controller_->validateProfile(links, QString())), QString());
    const Json one = {{"name", "one"}, {"type", "ss"}, {"server", "one.example.test"}, {"port", 8388}};
    const Json two = {{"name", "two"}, {"type", "vless"}, {"server", "two.example.test"}, {"port", 443}};
    EXPECT_EQ(loadPlainYaml(readFile(links).toStdString()), Json({{"proxies", {one, two}}}));
    QStringList methods = sentMethods();
    // Only the last three calls belong to the links file; the earlier ones come from the encrypted
    // file and the plain words.
    EXPECT_EQ(methods.mid(methods.size() - 3),
              QStringList({QStringLiteral("validateConfig"), QStringLiteral("convertProxies"),
                           QStringLiteral("validateConfig")}));
}

TEST_F(CoreControllerTest, AFailedConversionGivesTheValidationError) {
    // The scripted error hits the conversion, not the validation. The caller must still see the
    // first validation error, and the file must keep its links.
    connectCore(R"({"methods":{"convertProxies":{"action":"error"}}})");
    initCore();
    const QString links = writeFile(QStringLiteral("links.yaml"), "ss://pw@one.example.test:8388#one\n");
    EXPECT_EQ(await(controller_->validateProfile(links, QString())),
              "yaml: line 1: cannot unmarshal !!str into config.RawConfig");
    EXPECT_EQ(readFile(links), "ss://pw@one.example.test:8388#one\n");
}

TEST_F(CoreControllerTest, BytesAreValidatedThroughAPrivateFileThatIsRemoved) {
    connectCore();
    initCore();
    EXPECT_EQ(await(controller_->validateConfigWithData("mixed-port: 1\n")), QString());
    EXPECT_EQ(await(controller_->validateConfigWithData("words\n")),
              "yaml: line 1: cannot unmarshal !!str into config.RawConfig");
    // The core is sent a path and not the bytes, so the call's argument shows where the bytes were
    // put.
    const QString sent = QString::fromStdString(lastSent(CoreMethod::validateConfig)->get<std::string>());
    EXPECT_EQ(QFileInfo(sent).absolutePath(), QDir(appPath().tempPath()).absolutePath());
    // Both calls are over by now, one with valid and one with rejected bytes, and neither may
    // leave its file behind.
    EXPECT_TRUE(QDir(appPath().tempPath()).entryList(QDir::Files).isEmpty());
}

TEST_F(CoreControllerTest, GroupPickPrefersTheFixedPick) {
    connectCore(R"({"methods":{"getProxies":{"result":{"all":["A","B","C"],"proxies":{
        "A":{"name":"A","fixed":"","now":"x"},
        "B":{"name":"B","now":"y"},
        "C":"not an object",
        "D":{"name":"D","fixed":null,"now":"z"}}}}}})");
    // The presence of "fixed" decides, not its contents. A has an empty one, which wins over "x"
    // and gives an empty text, not none. B has no such key, so "now" answers with "y". C is no
    // object, and the null in D is no text, so both give none even though D has a "now".
    EXPECT_EQ(await(controller_->groupPick(QStringLiteral("A"))), std::optional<QString>(QString()));
    EXPECT_EQ(await(controller_->groupPick(QStringLiteral("B"))), std::optional<QString>(QStringLiteral("y")));
    EXPECT_EQ(await(controller_->groupPick(QStringLiteral("C"))), std::nullopt);
    EXPECT_EQ(await(controller_->groupPick(QStringLiteral("D"))), std::nullopt);
    EXPECT_EQ(await(controller_->groupPick(QStringLiteral("missing"))), std::nullopt);
}

TEST_F(CoreControllerTest, GroupsAreBuiltFromTheCoresListing) {
    connectCore();
    // Without sorting, the groups keep the order in which the core lists them.
    const QList<Group> groups = await(controller_->getProxiesGroups(
        {.defaultTestUrl = QStringLiteral("https://t.example.test/204"), .sortType = ProxiesSortType::none}));
    QStringList names;
    for (const Group &g : groups)
        names.append(g.name());
    // In the configuration's order, after the implied GLOBAL.
    EXPECT_EQ(names, QStringList({QStringLiteral("GLOBAL"), QStringLiteral("Proxy"), QStringLiteral("Auto")}));
}

TEST_F(CoreControllerTest, APreloadRunsWhileTheCoreAppliesTheConfiguration) {
    // The core's answer takes 300 ms and the preload about 50 ms, so the preload can finish while
    // the core is still at work.
    connectCore(R"({"methods":{"setupConfig":{"action":"delay","delayMs":300}}})");
    bool preloaded = false;
    std::optional<CoreMethod> sentFirst;
    auto preload = [&]() -> QCoro::Task<void> {
        // Notes which call had gone out when the preload began: setupConfig must already be on its
        // way, or the two would run one after the other.
        sentFirst = handler_->lastMethod;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(50);
        auto pendingWaitForTimeout = qCoro(timer).waitForTimeout();
        co_await pendingWaitForTimeout;
        preloaded = true;
    };
    EXPECT_EQ(await(controller_->setupConfig(SetupParams(), preload)), QString());
    EXPECT_TRUE(preloaded);
    EXPECT_EQ(sentFirst, std::optional<CoreMethod>(CoreMethod::setupConfig));

    // A failing preload fails the operation once the core has answered.
    auto failing = []() -> QCoro::Task<void> {
        throw std::runtime_error("preload failed");
        // Not reached, but it makes the lambda a coroutine. The exception is therefore kept in the
        // task and rises when that is awaited, not when the preload is called.
        co_return;
    };
    EXPECT_THROW(await(controller_->setupConfig(SetupParams(), failing)), std::runtime_error);
    // One call for each setup: the failing preload did not keep the second one from reaching the
    // core.
    EXPECT_EQ(receivedCalls().size(), 2);
}

TEST_F(CoreControllerTest, ABuiltProfileIsReadFromItsSpillFileAndDeleted) {
    connectCore();
    initCore();
    const QString text = await(
        controller_->buildProfile(SetupBase({.path = QStringLiteral("/b.yaml"), .overlay = QStringLiteral("x: 1")})));
    // The overlay "x: 1" follows the built text, so the overlay did reach the core.
    EXPECT_EQ(text, "# built by the stand-in core\nmixed-port: 7890\nmode: rule\n# overlay\nx: 1\n");
    // The text has been read by the time the call returns, so the spill file must already be gone.
    EXPECT_TRUE(QDir(spillDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(CoreControllerTest, EmptyListsNeedNoCall) {
    connectCore();
    EXPECT_TRUE(await(controller_->validateProxies({})).isEmpty());
    EXPECT_TRUE(await(controller_->validateFilters({})).isEmpty());
    EXPECT_TRUE(await(controller_->encodeShareLinks({})).isEmpty());
    EXPECT_TRUE(await(controller_->decodeShareLinks({})).isEmpty());
    // The one call that must reach the core. It shows that calls are recorded here, so the lack of
    // any others means something.
    await(controller_->requestGc());
    EXPECT_EQ(sentMethods(), QStringList({QStringLiteral("forceGc")}));
}

TEST_F(CoreControllerTest, FiltersAreCheckedByTheCoreOrAnsweredWithoutIt) {
    // Only empty filters: answered at once, with no core at all.
    EXPECT_EQ(await(checkFilters(*controller_, {QString(), QString()})), (QStringList{QString(), QString()}));
    EXPECT_TRUE(receivedCalls().isEmpty());

    // No core to ask: none.
    client_->setConnectionWaitForTesting(200ms);
    EXPECT_EQ(await(checkFilters(*controller_, {QStringLiteral("(x")})), std::nullopt);

    // The whole list, empty entries included, one answer per filter.
    connectCore();
    EXPECT_EQ(await(checkFilters(*controller_, {QString(), QStringLiteral("^a(b)$"), QStringLiteral("(x")})),
              (QStringList{QString(), QString(), QStringLiteral("error parsing regexp: missing closing ): `(x`")}));
    const std::optional<Json> sent = lastSent(CoreMethod::validateFilters);
    ASSERT_TRUE(sent);
    // The empty filter is sent as well. Answers are matched to filters by position, so leaving it
    // out would shift the error for "(x" onto another filter.
    EXPECT_EQ(sent->size(), 3u);
}

TEST_F(CoreControllerTest, AFilterAnswerOfAnotherLengthIsNone) {
    // One answer for two filters cannot be matched by position, so the whole result counts as
    // none.
    connectCore(R"({"methods":{"validateFilters":{"result":[""]}}})");
    EXPECT_EQ(await(checkFilters(*controller_, {QStringLiteral("a"), QStringLiteral("b")})), std::nullopt);
}

} // namespace
