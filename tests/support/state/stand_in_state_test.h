#pragma once

// The fixture of tests that run state, actions and managers over real parts:
// the process's SQLite store in a temporary home (emptied before each test),
// a state container whose core facade is over a core service that launches
// the stand-in core (told by a scenario file how to answer), the stand-in's
// log of the calls it received, captured log lines and a dialog presenter of
// the test's choosing.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/log_capture.h"
#include "tests/support/stand_in_calls.h"
#include "tests/support/state/stand_in_facade.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/dialogs.h"
#include "veltrin/state/global_state.h"
#include "veltrin/state/optimistic_writes.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace veltrin::test {

// Once per suite: a temporary home for the whole run, English texts and the
// native library (the stand-in core talks to us over its pipe).
inline void prepareStandInSuite() {
    static QTemporaryDir root;
    installAppPathBelowForTesting(root.path());
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    if (!isNimbrelLibInitialized())
        await(NimbrelLib::instance().init());
}

template <typename Presenter> class StandInStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { prepareStandInSuite(); }

    void SetUp() override {
        emptyStore();
        QFile::remove(appPath().configFilePath());
        callLog_ = appPath().tempPath() + QStringLiteral("/calls.jsonl");
        QFile::remove(callLog_);
        qputenv("VELTRIN_STAND_IN_CALL_LOG", callLog_.toUtf8());
        logs = std::make_unique<LogCapture>();
        globalState().resetForTesting();
        globalState().setPackageInfo(PackageInfo::current());
        presenter = std::make_shared<Presenter>();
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

    // A container whose core facade is over a core service on the stand-in
    // core reading `scenario`; the core is not started. The settings cells
    // live while the test does, as the application keeps them.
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

    // Every call the stand-in received, in order: {"method", "arguments"}.
    QList<Json> calls(const QString &method = {}) const { return standInCalls(callLog_, method); }

    std::unique_ptr<StateContainer> container;
    CellSubscription settings;
    std::shared_ptr<Presenter> presenter;
    std::unique_ptr<LogCapture> logs;
    std::unique_ptr<StandInFacade> standIn;
    QString callLog_;
};

} // namespace veltrin::test
