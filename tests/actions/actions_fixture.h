#pragma once

// The actions over real parts: a state container on the process's SQLite
// store in a temporary home, the core facade over a core service that
// launches the stand-in core (told by a scenario file how to answer), the
// stand-in's log of the calls it received, and recorded dialogs and logs.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/state/stand_in_facade.h"
#include "veltrin/common/app_path.h"
#include "veltrin/database/database.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/providers/actions/core_action.h"
#include "veltrin/providers/actions/proxies_action.h"
#include "veltrin/providers/actions/setup_action.h"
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
        emptyStore();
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
        if (standIn)
            standIn->close();
        drainEvents();
        settings = {};
        container.reset();
        globalState().resetForTesting();
        standIn.reset();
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
        standIn = std::make_unique<StandInFacade>();
        container = standIn->makeContainer();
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
    std::unique_ptr<StandInFacade> standIn;
    QString callLog_;
};

} // namespace veltrin::test
