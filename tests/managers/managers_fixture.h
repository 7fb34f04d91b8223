#pragma once

// The managers over real parts: a state container on the process's SQLite
// store in a temporary home, the core facade over a core service that
// launches the stand-in core, recorded notifications and logs.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/state/stand_in_facade.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/scheduler.h"
#include "veltrin/database/database.h"
#include "veltrin/l10n/app_localizations.h"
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
        emptyStore();
        QFile::remove(appPath().configFilePath());
        logs = std::make_unique<LogCapture>();
        globalState().resetForTesting();
        globalState().setPackageInfo(PackageInfo::current());
        presenter = std::make_shared<NotifierRecorder>();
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
        standIn = std::make_unique<StandInFacade>();
        container = standIn->makeContainer();
        globalState().setContainer(container.get());
        settings = container->listen(configProvider, [](const auto &, const auto &) {});
    }

    std::unique_ptr<StateContainer> container;
    CellSubscription settings;
    std::shared_ptr<NotifierRecorder> presenter;
    std::unique_ptr<LogCapture> logs;
    std::unique_ptr<StandInFacade> standIn;
};

} // namespace veltrin::test
