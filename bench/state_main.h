#pragma once

// The main of a benchmark over the binding layer: offscreen unless a
// platform is given, one QML engine and a root state container (no current
// profile) installed for the binding layer while the benchmarks run.

#include "bench/bench_main.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/state/profile_cells.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace bench {

struct StateBench {
    QQmlEngine *engine = nullptr;
    veltrin::StateContainer *root = nullptr;
};

// `bench` points at the engine and the container until the benchmarks end.
inline int runOverState(int argc, char **argv, StateBench &bench) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QQmlEngine qml;
    veltrin::StateContainer container({veltrin::currentProfileProvider.overrideWithValue(std::nullopt)});
    bench = {&qml, &container};
    veltrin::bind::installContainer(&container);
    const int code = runBenchmarks(argc, argv);
    veltrin::bind::installContainer(nullptr);
    bench = {};
    return code;
}

} // namespace bench
