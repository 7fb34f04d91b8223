/*
 * Gives each test a running application state without a user interface. Calls go from the
 * container through the controller, the RPC handler and the client to the transport binding, and
 * each of these refers to the one below it, so SetUp builds them from the bottom and TearDown
 * takes them down from the top. The core process is optional: a test that needs it calls
 * startCore() after SetUp, and coreStarted_ tells TearDown whether there is a connection to close.
 * Store changes are asynchronous, so tests call settle() before they look at results.
 */
#pragma once

// One store in a temporary home for the whole run (emptied before each
// test), a fresh state container per test with the settings kept alive as
// the application-state manager keeps them, the stand-in core on a real
// pipe behind the application's core controller, and a presenter that
// records and answers every dialog.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/http/http_test_server.h"
#include "tests/support/stand_in.h"
#include "tests/support/stand_in_calls.h"
#include "tests/support/state/empty_store.h"
#include "tests/support/state/recording_presenter.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/preferences_store.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_rpc_client.h"
#include "veltrin/core/core_transport.h"
#include "veltrin/core/rpc_core_handler.h"
#include "veltrin/database/database.h"
#include "veltrin/database/table_ops.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/core_handler_cell.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/settings_cells.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

class ActionsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The static directory is made once for the process, so every suite derived from this
        // fixture works in the same home.
        static QTemporaryDir home;
        installAppPathBelowForTesting(home.path());
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        if (!globalState().hasContainer())
            globalState().setPackageInfo(PackageInfo::current());
        installPreferencesStore(
            std::make_shared<AtomicFilePreferencesStore>([] { return appPath().sharedPreferencesPath(); }));
    }

    void SetUp() override {
        // The store is emptied before the container exists, so no cell can load rows of the test
        // before.
        emptyStore();
        QDir(appPath().profilesPath()).removeRecursively();
        QDir(appPath().homeDirPath() + QStringLiteral("/scripts")).removeRecursively();
        callLog_ = appPath().homeDirPath() + QStringLiteral("/calls.jsonl");
        QFile::remove(callLog_);
        // A child process inherits the environment it is started with, so the variable has to be
        // set before startCore().
        qputenv("VELTRIN_STAND_IN_CALL_LOG", callLog_.toUtf8());
        presenter = std::make_shared<RecordingPresenter>();
        dialogs().setPresenter(presenter);
        // The facade the container hands the actions; its core starts with
        // startCore().
        pipe_ = freshPipeName();
        binding_ = std::make_unique<DesktopCoreTransportBinding>(IpcCoreTransport::create(pipe_));
        client_ = std::make_unique<CoreRpcClient>(*binding_);
        handler_ = std::make_unique<RpcCoreHandler>(*client_);
        controller_ = std::make_unique<CoreController>(*handler_);
        // The override is given at construction, so whatever reads the core handler from this
        // container gets this test's controller.
        container = std::make_unique<StateContainer>(
            std::vector<CellOverride>{coreHandlerProvider.overrideWithValue(controller_.get())});
        globalState().setContainer(container.get());
        settings_ = container->listen(configProvider, [](const auto &, const auto &) {});
        profilesKept_ = container->listen(profilesProvider, [](const auto &, const auto &) {});
    }

    void TearDown() override {
        // Writes still queued would otherwise land in the store after the next test has emptied
        // it.
        await(drainDatabaseWrites());
        drainEvents();
        settings_ = {};
        profilesKept_ = {};
        // The container holds a plain pointer to the controller, so it goes first. Left to the
        // members' own destruction it would go last, since it is declared before them.
        container.reset();
        globalState().setContainer(nullptr);
        controller_.reset();
        handler_.reset();
        if (coreStarted_)
            await(client_->close());
        client_.reset();
        if (core_) {
            // The process is ended and waited for, up to three seconds, before its QProcess object
            // and the pipe go away.
            core_->kill();
            core_->waitForFinished(3000);
        }
        core_.reset();
        if (coreStarted_)
            await(binding_->close());
        coreStarted_ = false;
        binding_.reset();
        dialogs().setPresenter(nullptr);
        drainEvents();
        qunsetenv("VELTRIN_STAND_IN_CALL_LOG");
    }

    // The stand-in core behind the container's facade, initialised on the home.
    void startCore(const QByteArray &scenario = "{}") {
        if (!isNimbrelLibInitialized())
            await(NimbrelLib::instance().init());
        const QString pipe = pipe_;
        // The pipe is opened before the process starts, so the core has something to connect to.
        await(binding_->open());
        // Set straight after opening, so that TearDown closes the connection even if a later step
        // fails.
        coreStarted_ = true;
        const QString scenarioPath = appPath().homeDirPath() + QStringLiteral("/scenario.json");
        QFile file(scenarioPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(scenario);
        // Closing flushes the scenario to disk before the core is told to read it.
        file.close();
        core_ = std::make_unique<QProcess>();
        startStandInCore(*core_, pipe, scenarioPath);
        // A failed ASSERT leaves only this method. The caller's SetUp goes on, and GoogleTest then
        // skips the test body.
        ASSERT_TRUE(core_->waitForStarted(5000));
        await(binding_->waitUntilConnected(std::chrono::seconds(10)));
        ASSERT_TRUE(await(handler_->init(appPath().homeDirPath(), 1)));
    }

    // The methods the stand-in core received, in order.
    QStringList coreCalls() const {
        QStringList methods;
        for (const Json &call : standInCalls(callLog_))
            methods.append(QString::fromStdString(call.value("method", std::string())));
        return methods;
    }

    QList<Profile> profiles() const { return container->read(profilesProvider); }
    std::optional<Profile> profile(qint64 id) const { return getProfile(profiles(), id); }
    static QByteArray fileOf(qint64 id) {
        QFile file(appPath().getProfilePath(id));
        // A missing file and an empty one both give an empty array; hasFile() tells them apart.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool hasFile(qint64 id) { return QFile::exists(appPath().getProfilePath(id)); }
    static void settle() {
        // The writes are finished first, and then the events they posted are delivered to the
        // cells.
        await(drainDatabaseWrites());
        drainEvents();
    }

    std::shared_ptr<RecordingPresenter> presenter;
    std::unique_ptr<StateContainer> container;

private:
    QString callLog_;
    QString pipe_;
    bool coreStarted_ = false;
    CellSubscription settings_;
    CellSubscription profilesKept_;
    std::unique_ptr<DesktopCoreTransportBinding> binding_;
    std::unique_ptr<CoreRpcClient> client_;
    std::unique_ptr<QProcess> core_;
    std::unique_ptr<RpcCoreHandler> handler_;
    std::unique_ptr<CoreController> controller_;
};

} // namespace veltrin::test
