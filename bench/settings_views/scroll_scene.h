#pragma once

// A settings page scrolled in a window of the phone's width: the state it
// reads (a stand-in core's container, installed for the bindings) and the
// run that scrolls a named list 300 frames of 11 px, down and back,
// recording each frame's work (from its start to its swap) and RSS at the
// end. Needs a display (run under xvfb-run; llvmpipe there).

#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "tests/support/state/stand_in_facade.h"
#include "veltrin/bind/cell_registry.h"
#include "veltrin/common/app_path.h"
#include "veltrin/l10n/app_localizations.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <memory>

namespace settings_scroll {

using namespace veltrin;

inline QQuickItem *listIn(QQuickItem *at, const QString &name) {
    if (at->objectName() == name)
        return at;
    for (QQuickItem *child : at->childItems())
        if (QQuickItem *found = listIn(child, name))
            return found;
    return nullptr;
}

struct Store {
    QTemporaryDir root;
    veltrin::test::StandInFacade facade;
    std::unique_ptr<StateContainer> container;

    Store() {
        installAppPathBelowForTesting(root.path());
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
        container = facade.makeContainer();
        bind::installContainer(container.get());
        bench::waitUntil([] { return false; }, 300);
    }
    ~Store() {
        bind::installContainer(nullptr);
        facade.close();
    }
};

// The rows the list showed; `rows` is set to their count.
inline void run(benchmark::State &state, const QByteArray &qml, const QString &listName, int *rows = nullptr) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/Scene.qml")));
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
    if (!root)
        qFatal("scene: %s", qPrintable(component.errorString()));
    QQuickWindow window;
    window.resize(420, 720);
    window.setColor(Qt::white);
    root->setParentItem(window.contentItem());
    int swapped = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { ++swapped; });
    window.show();
    bench::waitUntil([] { return false; }, 1000);
    QQuickItem *list = listIn(root.get(), listName);
    if (!list || list->property("count").toInt() == 0)
        qFatal("the list shows no rows");
    const int rowCount = list->property("count").toInt();
    if (rows)
        *rows = rowCount;
    bench::FrameRecord frames(&window, [] { return true; });
    const auto frame = [&] {
        const int before = swapped;
        window.update();
        bench::waitUntil([&] { return swapped != before; });
    };
    for (auto _ : state) {
        const double start = list->property("contentY").toDouble();
        for (int i = 1; i <= 300; ++i) {
            list->setProperty("contentY", start + (i <= 150 ? i : 300 - i) * 11.0);
            frame();
        }
    }
    frames.report(state);
    state.counters["work_p50_ms"] = bench::FrameRecord::percentile(frames.work, 0.5);
    state.counters["work_p99_ms"] = bench::FrameRecord::percentile(frames.work, 0.99);
    state.counters["rows"] = rowCount;
    state.counters["rss_mib"] = bench::residentMiB();
}

} // namespace settings_scroll
