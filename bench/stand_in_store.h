#pragma once

// The state a benchmarked screen reads: a container over the stand-in core
// (a real child process on the real pipe) in a temporary home, installed
// for the binding layer while it lives.

#include "bench/frame_record.h"
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/state/stand_in_facade.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/common/app_path.h"
#include "veltrin/l10n/app_localizations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace bench {

// The stand-in's scenario for a churning list: `connections` live
// connections of which 10 % are replaced on every call, large answers
// spilled to files as the real core does.
inline QByteArray churningScenario(int connections) {
    return QStringLiteral(R"({"connections":%1,"connectionChurn":10,"spillThreshold":100})").arg(connections).toUtf8();
}

struct StandInStore {
    struct Options {
        // The stand-in started and set up, as a running core.
        bool started = false;
        // The stand-in's scenario (its JSON), when not the default one.
        QByteArray scenario;
    };

    QTemporaryDir root;
    veltrin::test::StandInFacade facade;
    std::unique_ptr<veltrin::StateContainer> container;

    explicit StandInStore(const Options &options) {
        veltrin::installAppPathBelowForTesting(root.path());
        veltrin::AppLocalizations::load(veltrin::l10n::AppLocale(QStringLiteral("en")));
        if (!options.scenario.isEmpty()) {
            const QString path = root.path() + QStringLiteral("/scenario.json");
            QFile scenario(path);
            if (!scenario.open(QIODevice::WriteOnly) || scenario.write(options.scenario) != options.scenario.size())
                qFatal("cannot write the stand-in's scenario");
            scenario.close();
            qputenv("VELTRIN_STAND_IN_SCENARIO", path.toLocal8Bit());
        }
        container = facade.makeContainer();
        veltrin::bind::installContainer(container.get());
        if (options.started) {
            // The native bridge is initialised once per process.
            static const bool bridged = [] {
                veltrin::test::await(veltrin::NimbrelLib::instance().init());
                return true;
            }();
            Q_UNUSED(bridged);
            veltrin::test::await(facade.controller->start().result());
            veltrin::test::await(facade.controller->init(1));
            // The stand-in spills large answers where the real core does.
            QDir().mkpath(veltrin::appPath().homeDirPath() + QStringLiteral("/responses"));
        }
        // The container's first reads settle.
        waitUntil([] { return false; }, 300);
    }
    StandInStore() : StandInStore(Options{}) {}
    StandInStore(const StandInStore &) = delete;
    StandInStore &operator=(const StandInStore &) = delete;
    ~StandInStore() {
        veltrin::bind::installContainer(nullptr);
        facade.close();
    }
};

} // namespace bench
