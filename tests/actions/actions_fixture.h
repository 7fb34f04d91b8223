#pragma once

// The actions over real parts: a state container on the process's SQLite
// store in a temporary home, the core facade over a core service that
// launches the stand-in core (told by a scenario file how to answer), the
// stand-in's log of the calls it received, and recorded dialogs and logs.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/stand_in.h"
#include "veltrin/common/app_path.h"
#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_launch.h"
#include "veltrin/core/core_service.h"
#include "veltrin/database/database.h"
#include "veltrin/database/table_ops.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/providers/actions/core_action.h"
#include "veltrin/providers/actions/proxies_action.h"
#include "veltrin/providers/actions/setup_action.h"
#include "veltrin/providers/state/core_handler_cell.h"
#include "veltrin/providers/state/database_lists.h"
#include "veltrin/providers/state/dialogs.h"
#include "veltrin/providers/state/global_state.h"
#include "veltrin/providers/state/optimistic_writes.h"
#include "veltrin/providers/state/runtime_cells.h"
#include "veltrin/providers/state/settings_cells.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

// Passes every start on to the direct launcher and counts them.
class CountingLauncher : public CoreProcessLauncher {
public:
    CountingLauncher()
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

// Stands in for the shell's dialogs: keeps the notifications' texts.
class NoticeRecorder : public DialogPresenter {
public:
    void showNotifier(const QString &text, MessageLevel, std::optional<NotifierAction>) override {
        notices.append(text);
    }
    QCoro::Task<void> showAlert(QString body, std::optional<QString>, bool) override {
        alerts.append(body);
        co_return;
    }
    void showFailureList(QList<FailedItem>) override {}

    QStringList notices;
    QStringList alerts;
};

class ActionsTest : public ::testing::Test {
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
        callLog_ = appPath().tempPath() + QStringLiteral("/calls.jsonl");
        QFile::remove(callLog_);
        qputenv("VELTRIN_STAND_IN_CALL_LOG", callLog_.toUtf8());
        logs = std::make_unique<LogCapture>();
        globalState().resetForTesting();
        globalState().setPackageInfo(PackageInfo::current());
        presenter = std::make_shared<NoticeRecorder>();
        dialogs().setPresenter(presenter);
    }

    void TearDown() override {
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
        qunsetenv("VELTRIN_STAND_IN_CALL_LOG");
    }

    // A core service on the stand-in core reading `scenario`, a container
    // whose facade is over it, and the core started through the core action.
    // Every test starts here.
    void startCore(const QByteArray &scenario = "{}") {
        const QString path = appPath().tempPath() + QStringLiteral("/scenario.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(scenario);
        file.close();
        qputenv("VELTRIN_STAND_IN_SCENARIO", path.toLocal8Bit());
        launcher = std::make_shared<CountingLauncher>();
        const QString pipe = freshPipeName();
        service = std::make_unique<CoreService>(
            CoreService::Parts{.resolver = std::make_shared<FixedCoreLauncherResolver>(launcher),
                               .transportFactory = [pipe] { return IpcCoreTransport::create(pipe); },
                               .timeouts = {},
                               .events = nullptr});
        // Small stand-ins for the bundled geodata files seeded before init.
        controller = std::make_unique<CoreController>(
            *service, [](const QString &name) { return QByteArrayLiteral("geodata ") + name.toUtf8(); });
        // The container hands the actions this facade.
        container = std::make_unique<StateContainer>(
            std::vector<CellOverride>{coreHandlerProvider.overrideWithValue(controller.get())});
        globalState().setContainer(container.get());
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
        await(core()->startCore());
        ASSERT_EQ(container->read(coreStatusProvider), CoreStatus::connected);
    }

    std::shared_ptr<SetupAction> setup() { return container->controller(setupActionProvider); }
    std::shared_ptr<CoreAction> core() { return container->controller(coreActionProvider); }

    // Every call the stand-in received, in order: {"method", "arguments"}.
    QList<Json> calls(const QString &method = {}) const {
        QList<Json> out;
        QFile file(callLog_);
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.trimmed().isEmpty())
                continue;
            Json call = Json::parse(line.toStdString());
            if (method.isEmpty() || call["method"] == method.toStdString())
                out.append(call);
        }
        return out;
    }

    // Stores profiles (with a configuration file for each id in `withFile`).
    void putProfiles(const QList<Profile> &list, const QList<qint64> &withFile = {}) {
        for (qint64 id : withFile) {
            const QString path = appPath().getProfilePath(id);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("proxies: []\n");
        }
        auto profiles = container->controller(profilesProvider);
        for (const Profile &p : list)
            profiles->put(p);
        await(drainDatabaseWrites());
        ASSERT_TRUE(spinUntil([&] { return container->read(profilesProvider).size() == list.size(); }));
    }

    static Profile fileProfile(qint64 id, OrderedMap<QString> selected = {}) {
        return Profile({.id = id,
                        .type = ProfileType::file,
                        .label = QStringLiteral("Profile %1").arg(id),
                        .autoUpdateDuration = Profile::kDefaultAutoUpdateDuration,
                        .selectedMap = selected});
    }

    void setCurrent(std::optional<qint64> id) {
        container->controller(currentProfileIdProvider)->setValue(id);
        drainEvents();
    }

    static QByteArray readFile(const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QStringList noticeTexts() const { return presenter->notices; }

    std::unique_ptr<StateContainer> container;
    CellSubscription settings;
    std::shared_ptr<NoticeRecorder> presenter;
    std::unique_ptr<LogCapture> logs;
    std::shared_ptr<CountingLauncher> launcher;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreController> controller;
    QString callLog_;
};

} // namespace veltrin::test
