/*
 * Runs an update offer from its release record to the hand-off to the installer, with a local test
 * server, real files and a shell script as the installer. A signed manifest is fetched first,
 * because its verification is what makes trust vouch for the package's digest. A controller built
 * from that record then downloads, verifies and installs, and a listener collects the states it
 * publishes. The tests compare those states with the files left in the cache, the requests the
 * server saw and the number of exits asked for.
 */
#include "update_fixture.h"

#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/locale_names.h"
#include "veltrin/update/controller.h"

#include <QFile>

namespace veltrin {

// gtest finds PrintTo by argument-dependent lookup, so it has to stand in the namespace of the
// type and not in the test namespace below. An unknown total is printed as "-".
void PrintTo(const UpdateState &state, std::ostream *out) {
    *out << enumName(state.phase).toStdString() << " " << state.received << "/"
         << (state.total ? QString::number(*state.total).toStdString() : "-");
    if (state.error)
        *out << " error " << state.error->what();
    if (state.result)
        *out << " result " << enumName(*state.result).toStdString();
}

void PrintTo(const UpdateException &error, std::ostream *out) { *out << error.what(); }

namespace test {
namespace {

const QString kAssetPath = QStringLiteral("/files/") + kDebName;
// 14 bytes times 74899 make 1048586, which is 10 bytes more than 1 MiB. The remainder matters for
// the count of progress states in the first test.
const QByteArray kPackage = QByteArray("package-bytes-").repeated(74899); // just over 1 MiB

class UpdateControllerTest : public UpdateFixture {
protected:
    // The base goes first, since the rest uses its root directory, transport and server.
    void SetUp() override {
        UpdateFixture::SetUp();
        installerLog = root() + "/installer-args";
        // The script writes each argument on a line of its own, so the log shows both which file
        // was handed over and that nothing else was passed.
        installer = writeInstaller("installer.sh", "printf '%s\\n' \"$@\" > '" + installerLog + "'\nexit 0\n");
        downloader = std::make_shared<UpdateDownloader>([this] { return cacheRoot; }, transport);
        platform = platformWith(installer);
        server->route(kAssetPath.toUtf8(), [](const TestRequest &) { return TestReply::text(200, kPackage); });
    }

    QString writeInstaller(const QString &name, const QString &script) {
        const QString path = writeFile(name, "#!/bin/sh\n" + script.toUtf8());
        // The file is started as a program, so its owner needs the execute permission besides
        // reading and writing.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    // Builds the real Linux platform with two replacements: the opener is a script, and exit only
    // counts, as a real exit would end the test process. It holds a pointer to the fixture's
    // trust, so clearing trust also affects platforms that already exist.
    std::shared_ptr<UpdatePlatform> platformWith(const QString &opener) {
        LinuxUpdatePlatformOptions options;
        options.executable = "/usr/bin/orbelith";
        options.exit = [this]() -> QCoro::Task<void> {
            ++exits;
            co_return;
        };
        options.target = UpdateTarget{UpdateInstallKind::deb, {"amd64"}};
        options.opener = opener;
        options.trust = &trust;
        return std::make_shared<LinuxUpdatePlatform>(options);
    }

    // The release record of a manifest served and fetched over HTTPS.
    Json manifestRecord(const Json &document) {
        // The handler below keeps its own copy of the text, because it runs after this local could
        // be gone.
        const QByteArray text = QByteArray::fromStdString(document.dump());
        server->route("/m.json", [text](const TestRequest &) { return TestReply::text(200, text); });
        // The running version 0.5.12 is older than the 0.5.13 in the manifests, so there is an
        // update to offer. A fetch that passes verification also enters the manifest's digests
        // into trust.
        return await(
            fetchManifestUpdate(*client, QUrl("https://updates.example/m.json"), "0.5.12", false, verification()));
    }
    Json signedRecord(const QString &sha256 = sha256Of(kPackage), const QString &path = kAssetPath) {
        return manifestRecord(signedManifest(key, "v0.5.13", {{kDebName, sha256, "https://updates.example" + path}}));
    }

    // Reads the manifest flag from the record; a plain release has none and counts as false. Each
    // controller made here appends to the same states list, so an index taken from its size marks
    // where a later run begins.
    std::unique_ptr<UpdateController> controllerFor(const Json &record) {
        auto controller = std::make_unique<UpdateController>(
            downloader, [this] { return blocked; }, record.value("_isManifest", false), platform, false, record);
        controller->addListener([this](const UpdateState &state) { states.append(state); });
        return controller;
    }

    // Sets only phase and error. The states compared with it are therefore expected to carry no
    // byte counts and no result.
    UpdateState stateOf(UpdatePhase phase, std::optional<UpdateException> error = std::nullopt) {
        return UpdateState{.phase = phase, .error = error};
    }

    QString installer;
    QString installerLog;
    int exits = 0;
    // Empty lets an install proceed; a kind refuses it with that error. The controller asks
    // through a lambda, so a test can change this after building the controller.
    std::optional<UpdateErrorKind> blocked;
    std::shared_ptr<UpdateDownloader> downloader;
    std::shared_ptr<UpdatePlatform> platform;
    QList<UpdateState> states;
};

TEST_F(UpdateControllerTest, SignedManifestLeadsToAVerifiedDownloadAndTheInstallerHandOff) {
    const Json record = signedRecord();
    auto controller = controllerFor(record);
    EXPECT_TRUE(controller->canDownload());
    await(controller->download());

    ASSERT_EQ(controller->state(), stateOf(UpdatePhase::ready));
    EXPECT_EQ(states.first(), stateOf(UpdatePhase::downloading));
    QList<UpdateState> progress;
    // Leaves out the opening downloading state, which is published before any byte has arrived.
    for (const UpdateState &state : states)
        if (state.phase == UpdatePhase::downloading && state.received > 0)
            progress.append(state);
    // Published in steps of 128 KiB, not per chunk; the last one at the end.
    EXPECT_GE(progress.size(), 1);
    // 1048586 bytes hold eight full steps of 131072 and 10 bytes more, so at most eight steps and
    // one closing state are published.
    EXPECT_LE(progress.size(), 9);
    EXPECT_EQ(progress.last().received, kPackage.size());
    EXPECT_EQ(progress.last().total, kPackage.size());
    // The last state is ready, so verification has to be the one just before it.
    EXPECT_EQ(states.at(states.size() - 2).phase, UpdatePhase::verifying);
    const QString ready = cacheRoot + "/0.5.13/" + kDebName;
    EXPECT_EQ(controller->readyFile(), ready);
    // Only the slot and the package remain: the partial directory of the run is gone once the file
    // has been verified and moved.
    EXPECT_EQ(cacheEntries(), (QStringList{"0.5.13", "0.5.13/" + kDebName}));

    await(controller->install());
    EXPECT_EQ(controller->state(), (UpdateState{.phase = UpdatePhase::done, .result = UpdateInstallResult::exiting}));
    EXPECT_EQ(readFile(installerLog), ready.toUtf8() + "\n");
    EXPECT_EQ(exits, 1);
}

TEST_F(UpdateControllerTest, RestartedRunsReuseTheVerifiedFileAndReplaceADamagedOne) {
    const Json record = signedRecord();
    // The temporary controller lives until the end of this full expression, so it outlasts the
    // download that await runs to its end.
    await(controllerFor(record)->download());
    ASSERT_EQ(server->requestsTo(kAssetPath.toUtf8()).size(), 1);

    // The application starts again: the sweep keeps the newer release's file
    // and a new offer uses it without downloading.
    removeStaleUpdates(cacheRoot, "0.5.12");
    auto again = controllerFor(record);
    await(again->download());
    EXPECT_EQ(again->state(), stateOf(UpdatePhase::ready));
    // Still one request: the cached file was checked against the record and reused.
    EXPECT_EQ(server->requestsTo(kAssetPath.toUtf8()).size(), 1);

    // A cached file that no longer matches is deleted and fetched again.
    writeFile("cache/update/0.5.13/" + kDebName, "damaged");
    auto third = controllerFor(record);
    await(third->download());
    EXPECT_EQ(third->state(), stateOf(UpdatePhase::ready));
    EXPECT_EQ(server->requestsTo(kAssetPath.toUtf8()).size(), 2);
    EXPECT_EQ(readFile(cacheRoot + "/0.5.13/" + kDebName), kPackage);
}

TEST_F(UpdateControllerTest, EachRefusalEndsInItsStateAndLeavesNoFile) {
    // A manifest whose signature does not verify offers no update at all.
    Json tampered =
        signedManifest(key, "v0.5.13", {{kDebName, sha256Of(kPackage), "https://updates.example" + kAssetPath}});
    // The signature was made over v0.5.13, so changing the version afterwards breaks it while the
    // JSON stays well formed.
    tampered["version"] = "v0.5.14";
    const QByteArray tamperedText = QByteArray::fromStdString(tampered.dump());
    server->route("/bad.json", [&](const TestRequest &) { return TestReply::text(200, tamperedText); });
    const auto rejected = failureOf<UpdateManifestException>(
        fetchManifestUpdate(*client, QUrl("https://updates.example/bad.json"), "0.5.12", false, verification()));
    ASSERT_TRUE(rejected);
    EXPECT_EQ(rejected->toString(), "update manifest rejected: bad signature");
    // A rejected manifest must not leave its digests in trust, or a package it names would later
    // pass the identity check.
    EXPECT_FALSE(trust.vouchesFor(sha256Of(kPackage)));

    server->route("/files/away",
                  [](const TestRequest &) { return TestReply::redirect(302, "https://elsewhere.example/x"); });
    server->route(("/long/" + kDebName).toUtf8(),
                  [](const TestRequest &) { return TestReply::text(200, QByteArray(1001, 'x')); });
    // A plain release without the manifest flag, whose file is one byte longer than the stated
    // 1000. Its checksum comes from the .sha256 file served below.
    const Json longRelease{
        {"tag_name", "v0.5.13"},
        {"assets", Json::array({Json{{"name", kDebName.toStdString()},
                                     {"size", 1000},
                                     {"browser_download_url", ("https://github.com/long/" + kDebName).toStdString()}},
                                Json{{"name", (kDebName + ".sha256").toStdString()},
                                     {"browser_download_url",
                                      ("https://github.com/files/" + kDebName + ".sha256").toStdString()}}})}};
    server->route(("/files/" + kDebName + ".sha256").toUtf8(),
                  [](const TestRequest &) { return TestReply::text(200, sha256Of(kPackage).toUtf8()); });
    // Here the package, its size and its checksum file all agree. What is missing is a signed
    // manifest, and a matching checksum alone does not replace it.
    Json releaseRoad = longRelease;
    releaseRoad["assets"][0]["browser_download_url"] = ("https://github.com" + kAssetPath).toStdString();
    releaseRoad["assets"][0]["size"] = kPackage.size();
    // A manifest that claims to be signed but never passed verification.
    Json forged = signedRecord();
    // signedRecord has just entered the digest into trust. Emptying it turns the same record into
    // one that merely claims to be signed.
    trust.clear();

    struct Case {
        const char *what;
        Json record;
        UpdateException expected;
    };
    const QList<Case> cases = {
        {"wrong checksum", signedRecord(QString(64, 'e')),
         UpdateException(UpdateErrorKind::checksumMismatch, kDebName)},
        {"redirect to another host", signedRecord(sha256Of(kPackage), "/files/away"),
         UpdateException(UpdateErrorKind::untrustedHost, "https://elsewhere.example/x")},
        {"oversize", longRelease, UpdateException(UpdateErrorKind::tooLarge, "1001")},
        {"no verified manifest names it", releaseRoad, UpdateException(UpdateErrorKind::identityMismatch, "unsigned")},
        {"forged manifest record", forged, UpdateException(UpdateErrorKind::identityMismatch, "unsigned")},
    };
    for (const Case &c : cases) {
        // Building the table called signedRecord again, which refilled trust. The wrong checksum
        // still ends in checksumMismatch with trust empty, so the digest is compared before the
        // identity is checked.
        trust.clear();
        auto controller = controllerFor(c.record);
        await(controller->download());
        EXPECT_EQ(controller->state(), stateOf(UpdatePhase::failed, c.expected)) << c.what;
        EXPECT_EQ(cacheEntries(), QStringList{}) << c.what;
        EXPECT_FALSE(controller->readyFile()) << c.what;
    }
    // Requests for the other hosts in these tests reach this same server, so a followed redirect
    // would show up here as /x.
    EXPECT_TRUE(server->requestsTo("/x").isEmpty());
    EXPECT_EQ(exits, 0);
}

TEST_F(UpdateControllerTest, CancelMidwayReturnsToIdleWithoutFilesAndARestartedRunCompletes) {
    // 200 chunks of 2000 bytes with 5 ms between them take about a second, which leaves time to
    // cancel in the middle.
    const QByteArray slowBody(400000, 's');
    server->route("/files/slow", [&](const TestRequest &) {
        TestReply reply = TestReply::text(200, slowBody);
        reply.chunkSize = 2000;
        reply.chunkDelayMs = 5;
        return reply;
    });
    const Json record = signedRecord(sha256Of(slowBody), "/files/slow");
    auto controller = controllerFor(record);
    bool cancelled = false;
    // Cancels from inside a notification, while the download is still running. The flag limits
    // this to one time; without it the second run on the same controller would be cancelled as
    // well.
    controller->addListener([&](const UpdateState &state) {
        if (!cancelled && state.phase == UpdatePhase::downloading && state.received > 0) {
            cancelled = true;
            controller->cancel();
        }
    });
    await(controller->download());
    // Cancelling is not a failure: download() finishes normally and the idle state carries no
    // error.
    EXPECT_EQ(controller->state(), stateOf(UpdatePhase::idle));
    EXPECT_EQ(cacheEntries(), QStringList{});
    // The list keeps growing, so its present size is the index of the first state of the next run.
    const qsizetype cancelledAt = states.size();

    // Download again: a new run from 0 that completes.
    await(controller->download());
    EXPECT_EQ(controller->state(), stateOf(UpdatePhase::ready));
    EXPECT_EQ(states.at(cancelledAt), stateOf(UpdatePhase::downloading));
    EXPECT_EQ(readFile(cacheRoot + "/0.5.13/" + kDebName), slowBody);

    // Disposing during a download stops it and publishes nothing more.
    writeFile("cache/update/0.5.13/" + kDebName, "damaged");
    // The damaged file forces a real transfer. A matching one would be reused, and there would be
    // no running download to dispose of.
    auto disposed = controllerFor(record);
    QCoro::Task<void> running = disposed->download();
    ASSERT_TRUE(spinUntil([&] { return disposed->state().received > 0; }));
    const qsizetype before = states.size();
    disposed->dispose();
    // The task is still awaited after dispose(), so that it has ended before the controller it
    // works on is destroyed.
    await(std::move(running));
    EXPECT_EQ(states.size(), before);
    EXPECT_FALSE(cacheEntries().join(' ').contains(".partial-"));
}

TEST_F(UpdateControllerTest, InstallChecksTheFileAgainAndKeepsTheOfferAfterRefusals) {
    const Json record = signedRecord();
    auto controller = controllerFor(record);
    await(controller->download());
    ASSERT_EQ(controller->state(), stateOf(UpdatePhase::ready));

    blocked = UpdateErrorKind::safeMode;
    await(controller->install());
    // The refusal is attached to the ready state instead of failed, so the offer and its file
    // survive.
    EXPECT_EQ(controller->state(), stateOf(UpdatePhase::ready, UpdateException(UpdateErrorKind::safeMode)));
    EXPECT_FALSE(QFile::exists(installerLog));
    blocked.reset();

    // An installer that fails keeps the offer for another try.
    platform = platformWith(writeInstaller("broken.sh", "echo 'no handler' >&2\nexit 1\n"));
    // The replaced platform reaches only controllers built from here on; the first one keeps the
    // working installer.
    auto broken = controllerFor(record);
    await(broken->download());
    await(broken->install());
    // The detail is made of the installer's file name and what it wrote to standard error.
    EXPECT_EQ(broken->state(),
              stateOf(UpdatePhase::ready, UpdateException(UpdateErrorKind::installFailed, "broken.sh: no handler")));
    EXPECT_EQ(exits, 0);

    // After leaving safe mode the first offer installs without downloading again.
    await(controller->install());
    EXPECT_EQ(controller->state().phase, UpdatePhase::done);
    // The controller with the broken installer found the verified file in the cache, so one
    // request served both offers.
    EXPECT_EQ(server->requestsTo(kAssetPath.toUtf8()).size(), 1);

    // A ready file replaced on disk fails the install and is deleted.
    auto replaced = controllerFor(record);
    await(replaced->download());
    writeFile("cache/update/0.5.13/" + kDebName, "replaced");
    await(replaced->install());
    // This controller also has the broken installer, yet the error is checksumMismatch and not
    // installFailed: the file is checked before the installer starts.
    EXPECT_EQ(replaced->state(),
              stateOf(UpdatePhase::failed, UpdateException(UpdateErrorKind::checksumMismatch, kDebName)));
    EXPECT_EQ(cacheEntries(), QStringList{});
    // The one exit belongs to the successful install above.
    EXPECT_EQ(exits, 1);
}

TEST(UpdateErrorMessages, EachKindHasItsDialogText) {
    const auto texts = AppLocalizations::load(l10n::AppLocale("en"));
    EXPECT_EQ(updateErrorMessage(UpdateErrorKind::identityMismatch, *texts),
              "The download isn't signed like this app and was deleted.");
    EXPECT_EQ(updateErrorMessage(UpdateErrorKind::installFailed, *texts), "The update couldn't be installed.");
    // A set drops equal texts, so its size matches the number of kinds only when no two kinds
    // share a message.
    QSet<QString> distinct;
    for (UpdateErrorKind kind : enumValues<UpdateErrorKind>())
        distinct.insert(updateErrorMessage(kind, *texts));
    EXPECT_EQ(distinct.size(), enumValues<UpdateErrorKind>().size());
    // The text is the kind's name, followed by a colon and the detail when there is one.
    EXPECT_EQ(UpdateException(UpdateErrorKind::incomplete, "999 of 1000").text(), "incomplete: 999 of 1000");
    EXPECT_EQ(UpdateException(UpdateErrorKind::noAsset).text(), "noAsset");
}

} // namespace
} // namespace test
} // namespace veltrin
