// 50 open/close cycles of a 12-row popup menu from its anchor (a popup box
// on the root navigator, 640 x 480), each opening and closing run to its
// end on the window's animation clock at wall time, with glass off and on.
// Per frame the work and the interval between swaps (frame_record.h);
// `moving_*` are the frames in which the popup route moved.
// Needs a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/navigation/popup_route.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <memory>

namespace {

using namespace veltrin::navigation;

const char *const kScene = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Glass
import Veltrin.Navigation
import Veltrin.Overlays
LiquidGlassHost {
    id: scene
    width: 640; height: 480
    property bool glass: false
    LiquidGlassScope.enabled: glass
    readonly property var menuItems: {
        const items = [];
        for (let i = 0; i < 12; ++i)
            items.push({ label: "Action " + (i + 1), action: function () {} });
        return items;
    }
    Navigator { objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Item {
            Repeater { model: 12
                Rectangle { y: index * 40; width: 640; height: 40; color: index % 2 ? "#e0e4f0" : "#f0e0d8" } }
            CommonPopupBox { objectName: "box"; x: 480; y: 24; width: 120; height: 40
                sourceColor: "#3060d0"
                popup: Component { CommonPopupMenu { items: scene.menuItems; maxVisibleItems: 12 } }
                Rectangle { anchors.fill: parent; radius: 20; color: "#3060d0" } } } } }
}
)";

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    Navigator *navigator = nullptr;
    QQuickItem *box = nullptr;
    std::unique_ptr<bench::FrameRecord> frames;

    explicit Scene(bool glass) {
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/Popups.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("scene: %s", qPrintable(component.errorString()));
        }
        root->setProperty("glass", glass);
        navigator = root->findChild<Navigator *>(QStringLiteral("nav"));
        window->resize(640, 480);
        window->setColor(Qt::white);
        root->setParentItem(window->contentItem());
        frames = std::make_unique<bench::FrameRecord>(window.get(), [this] {
            for (Route *route : navigator->routes()) {
                const double v = route->animation()->value();
                if (v > 0 && v < 1) {
                    return true;
                }
            }
            return false;
        });
        window->show();
        bench::waitUntil([] { return false; }, 200);
        // The box is inside the first page, made at once.
        box = findBox(window->contentItem());
    }

    static QQuickItem *findBox(QQuickItem *in) {
        if (in->objectName() == QLatin1String("box")) {
            return in;
        }
        for (QQuickItem *child : in->childItems()) {
            if (QQuickItem *found = findBox(child)) {
                return found;
            }
        }
        return nullptr;
    }

    // One opening and one closing, each to its end.
    void cycle() {
        QMetaObject::invokeMethod(box, "open");
        auto *route = qobject_cast<CommonPopupRoute *>(navigator->current());
        if (!route) {
            qFatal("the popup did not open");
        }
        bench::waitUntil([route] { return route->animation()->status() == RouteAnimation::Completed; });
        route->dismiss();
        bench::waitUntil([this] { return navigator->routes().size() == 1 && box->property("route").isNull(); });
    }
};

void runCycles(benchmark::State &state, bool glass) {
    Scene scene(glass);
    // A warm-up cycle (the menu's first creation compiles it).
    scene.cycle();
    scene.frames->clear();
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) {
            scene.cycle();
        }
    }
    scene.frames->report(state);
}

void BM_OpenClose12RowMenu(benchmark::State &state) { runCycles(state, false); }
void BM_OpenClose12RowMenuGlass(benchmark::State &state) { runCycles(state, true); }

BENCHMARK(BM_OpenClose12RowMenu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_OpenClose12RowMenuGlass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_popups"); }
