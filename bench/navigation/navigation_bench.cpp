// 20 push/pop cycles of a 200-row page on a root navigator (640 x 480),
// each push and pop run to its end on the window's animation clock at wall
// time. Per frame: the work of the frame (from the frame's start, the
// window's afterAnimating, to its swap; the basic render loop, so all of it
// on this thread) and the interval between swaps. A frame whose work takes
// more than 16.7 ms would be dropped at 60 Hz; `dropped` counts them.
// Needs a display (run under xvfb-run; llvmpipe there).
#include "bench/bench_main.h"
#include "bench/frame_record.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/ui/animation_clock.h"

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
import Veltrin.Kit
import Veltrin.Navigation
Item {
    width: 640; height: 480
    property bool mobile: true
    ViewScope.isMobile: mobile
    property Component page: Component {
        Flickable {
            contentHeight: column.height
            Column {
                id: column
                width: parent.width
                Repeater {
                    model: 200
                    Rectangle {
                        width: column.width; height: 48
                        color: index % 2 ? "#f4f4f8" : "#ffffff"
                        Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: "Row " + index
                               textFormat: Text.PlainText }
                    }
                }
            }
        }
    }
    Navigator {
        objectName: "nav"; anchors.fill: parent; root: true; pageColor: "white"
        initialPage: Component { Rectangle { color: "#eeeeee" } }
    }
}
)";

struct Scene {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    Navigator *navigator = nullptr;
    // The frames in which a route moved (between its ends) are the frames
    // that make the motion.
    std::unique_ptr<bench::FrameRecord> frames;

    explicit Scene(bool mobile) {
        QQmlComponent component(&engine);
        component.setData(kScene, QUrl(QStringLiteral("qrc:/bench/Navigation.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("scene: %s", qPrintable(component.errorString()));
        }
        root->setProperty("mobile", mobile);
        navigator = root->findChild<Navigator *>(QStringLiteral("nav"));
        window->resize(640, 480);
        window->setColor(Qt::white);
        root->setParentItem(window->contentItem());
        frames = std::make_unique<bench::FrameRecord>(window.get(), [this] {
            bool moves = false;
            for (Route *route : navigator->routes()) {
                const double v = route->animation()->value();
                moves = moves || (v > 0 && v < 1);
            }
            return moves;
        });
        window->show();
        bench::waitUntil([] { return false; }, 200);
    }

    // One push and one pop, each to its end.
    void cycle() {
        auto *page = root->property("page").value<QQmlComponent *>();
        BaseNavigator::pushFrom(navigator->current()->content(), page);
        Route *route = navigator->current();
        bench::waitUntil([route] { return route->animation()->status() == RouteAnimation::Completed; });
        navigator->pop();
        bench::waitUntil([this] { return navigator->routes().size() == 1; });
    }
};

void runCycles(benchmark::State &state, bool mobile) {
    Scene scene(mobile);
    // A warm-up cycle (the page's first creation compiles it).
    scene.cycle();
    scene.frames->clear();
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            scene.cycle();
        }
    }
    scene.frames->report(state);
}

void BM_PushPop200RowPagePhone(benchmark::State &state) { runCycles(state, true); }
void BM_PushPop200RowPageDesktop(benchmark::State &state) { runCycles(state, false); }

BENCHMARK(BM_PushPop200RowPagePhone)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PushPop200RowPageDesktop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return bench::runOnDisplay(argc, argv, "bench_navigation"); }
