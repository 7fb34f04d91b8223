#pragma once

// The managers over real parts: a state container on the process's SQLite
// store in a temporary home, the core facade over a core service that
// launches the stand-in core, recorded notifications and logs.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/stand_in.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_launch.h"
#include "veltrin/core/core_service.h"
#include "veltrin/database/database.h"
#include "veltrin/database/table_ops.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/providers/state/core_handler_cell.h"
#include "veltrin/providers/state/dialogs.h"
#include "veltrin/providers/state/global_state.h"
#include "veltrin/providers/state/optimistic_writes.h"
#include "veltrin/providers/state/runtime_cells.h"
#include "veltrin/providers/state/settings_cells.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

// Passes every start on to the direct launcher and counts them.
class CountingCoreLauncher : public CoreProcessLauncher {
public:
    CountingCoreLauncher()
        : direct_(std::make_shared<DirectCoreLauncher>([] { return QStringLiteral(ORBELITH_BIN_DIR "/VeltrinCore"); },
                                                       std::chrono::milliseconds(2000))) {}
    QCoro::Task<std::shared_ptr<CoreProcessLease>> start(QString pipeName, QString sessionId) override {
        ++launches;
        std::shared_ptr<CoreProcessLease> lease = co_await direct_->start(pipeName, sessionId);
        co_return lease;
    }
    int launches = 0;

private:
    std::shared_ptr<DirectCoreLauncher> direct_;
};

// Stands in for the shell's message queue.
class NotifierRecorder : public DialogPresenter {
public:
    void showNotifier(const QString &text, MessageLevel level, std::optional<NotifierAction>) override {
        notices.append(text);
        levels.append(level);
    }
    QCoro::Task<void> showAlert(QString, std::optional<QString>, bool) override { co_return; }
    void showFailureList(QList<FailedItem>) override {}

    QStringList notices;
    QList<MessageLevel> levels;
};

class ManagersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static QTemporaryDir root;
        installAppPathBelowForTesting(root.path());
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        if (!isNimbrelLibInitialized())
            await(NimbrelLib::instance().init());
    }

    void SetUp() override {
        await(database().transaction([](DbConnection &c) {
            const QList<const TableInfo *> tables = schema::allTables();
            for (auto it = tables.rbegin(); it != tables.rend(); ++it)
                c.execute(QStringLiteral("DELETE FROM \"%1\"").arg((*it)->name()));
        }));
        QFile::remove(appPath().configFilePath());
        logs = std::make_unique<LogCapture>();
        globalState().resetForTesting();
        globalState().setPackageInfo(PackageInfo::current());
        presenter = std::make_shared<NotifierRecorder>();
        dialogs().setPresenter(presenter);
    }

    void TearDown() override {
        // The setup action's debounced work calls it without a guard: none
        // may outlive this test's container.
        for (const char *tag : {"updateConfig", "applyProfile", "savePreferences"})
            debouncer().cancel(TaskTag(tag));
        drainEvents();
        await(drainDatabaseWrites());
        if (service) {
            try {
                await(service->close().result());
            } catch (...) {
            }
        }
        drainEvents();
        settings = {};
        container.reset();
        globalState().resetForTesting();
        controller.reset();
        service.reset();
        drainEvents();
        dialogs().setPresenter(nullptr);
        logs.reset();
        qunsetenv("VELTRIN_STAND_IN_SCENARIO");
    }

    // A container whose core facade is over a core service on the stand-in
    // core reading `scenario`; the core is not started.
    void makeContainer(const QByteArray &scenario = "{}") {
        const QString path = appPath().tempPath() + QStringLiteral("/scenario.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(scenario);
        file.close();
        qputenv("VELTRIN_STAND_IN_SCENARIO", path.toLocal8Bit());
        launcher = std::make_shared<CountingCoreLauncher>();
        const QString pipe = freshPipeName();
        service = std::make_unique<CoreService>(
            CoreService::Parts{.resolver = std::make_shared<FixedCoreLauncherResolver>(launcher),
                               .transportFactory = [pipe] { return IpcCoreTransport::create(pipe); },
                               .timeouts = {},
                               .events = nullptr});
        controller = std::make_unique<CoreController>(
            *service, [](const QString &name) { return QByteArrayLiteral("geodata ") + name.toUtf8(); });
        container = std::make_unique<StateContainer>(
            std::vector<CellOverride>{coreHandlerProvider.overrideWithValue(controller.get())});
        globalState().setContainer(container.get());
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
    }

    std::unique_ptr<StateContainer> container;
    CellSubscription settings;
    std::shared_ptr<NotifierRecorder> presenter;
    std::unique_ptr<LogCapture> logs;
    std::shared_ptr<CountingCoreLauncher> launcher;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
};

} // namespace veltrin::test
