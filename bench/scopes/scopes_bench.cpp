// Scopes at scale: a page of 2,000 delegates (a Repeater in a real window),
// each publishing SurfaceScope.level, with two readers two items below it
// whose colours follow the level and the theme.
// - Create2000: the component made and shown (creation and first
//   resolution of every scope);
// - ThemeChange: one theme change (dark/light) over the live page;
// - PagePublisherToggle: a publisher appearing above every delegate and
//   leaving again.
#include "bench/bench_main.h"
#include "veltrin/ui/scope.h"
#include "veltrin/ui/theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

namespace {

const char *const kPage = R"(
import QtQuick
import Veltrin.Ui
Item {
    id: page
    width: 640; height: 400
    property int rows: 2000
    Column {
        objectName: "list"
        Repeater {
            model: page.rows
            Item {
                width: 640; height: 20
                SurfaceScope.level: index % 3 === 0 ? SurfaceScope.Card : SurfaceScope.Block
                Item {
                    anchors.fill: parent
                    Rectangle {
                        width: 300; height: 20
                        color: SurfaceScope.level === SurfaceScope.Card ? Theme.components.cardColor : Theme.page
                    }
                    Rectangle {
                        x: 320; width: 300; height: 20
                        color: SurfaceScope.raisedLevel === SurfaceScope.Block ? Theme.primaryContainer : Theme.surface
                    }
                }
            }
        }
    }
}
)";

struct Page {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;

    Page() {
        window->resize(640, 400);
        window->show();
    }
    void create() {
        QQmlComponent component(&engine);
        component.setData(kPage, QUrl(QStringLiteral("qrc:/bench/Page.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("page: %s", qPrintable(component.errorString()));
        }
        root->setParentItem(window->contentItem());
    }
    void destroy() {
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

Page *page = nullptr;
veltrin::Theme *theme = nullptr;

void BM_Create2000(benchmark::State &state) {
    for (auto _ : state) {
        page->create();
        state.PauseTiming();
        page->destroy();
        state.ResumeTiming();
    }
}

void BM_ThemeChange(benchmark::State &state) {
    page->create();
    bool dark = false;
    for (auto _ : state) {
        dark = !dark;
        theme->setSystemDark(dark);
    }
    page->destroy();
}

void BM_PagePublisherToggle(benchmark::State &state) {
    page->create();
    auto *list = page->root->findChild<QQuickItem *>(QStringLiteral("list"));
    auto *scope = qobject_cast<veltrin::SurfaceScope *>(qmlAttachedPropertiesObject<veltrin::SurfaceScope>(list, true));
    for (auto _ : state) {
        scope->setLevel(veltrin::SurfaceScope::Inset);
        scope->resetLevel();
    }
    page->destroy();
}

BENCHMARK(BM_Create2000)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ThemeChange)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PagePublisherToggle)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Scopes need no pictures: the offscreen platform will do.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    veltrin::Theme installed(nullptr);
    installed.setAnimationsAllowed(false);
    veltrin::Theme::install(&installed);
    theme = &installed;
    Page shared;
    page = &shared;
    const int code = bench::runBenchmarks(argc, argv);
    veltrin::Theme::install(nullptr);
    return code;
}
