// A grouped list at scale: a ListView of 2,000 rows (sections of five, so
// every row has its corners and separator), in a real window. Each
// iteration moves the list by 7.3 px and waits for the frame to be swapped:
// the frame time of a scrolling settings list, separators placed again on
// whole device pixels included. Run under Xvfb (xcb, llvmpipe).
#include "bench/bench_main.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

namespace {

const char *const kPage = R"(
import QtQuick
import Veltrin.Ui
import Veltrin.Kit
import Veltrin.Controls
Rectangle {
    width: 480; height: 720
    color: Theme.page
    ListView {
        objectName: "list"
        anchors.fill: parent
        model: 2000
        reuseItems: true
        delegate: ListItem {
            required property int index
            width: 480
            position: index % 5 === 0 ? 0 : index % 5 === 4 ? 2 : 1
            title: "Row " + index
            subtitle: index % 2 ? "A second line" : ""
            kind: index % 3 === 0 ? ListItem.Toggle : ListItem.Tap
            checked: index % 2 === 0
            tapped: function() {}
            changed: function(v) {}
        }
    }
}
)";

struct Page {
    QQmlEngine engine;
    std::unique_ptr<QQuickWindow> window = std::make_unique<QQuickWindow>();
    std::unique_ptr<QQuickItem> root;
    QQuickItem *list = nullptr;
    int swapped = 0;

    Page() {
        window->resize(480, 720);
        QObject::connect(window.get(), &QQuickWindow::frameSwapped, [this] { ++swapped; });
        QQmlComponent component(&engine);
        component.setData(kPage, QUrl(QStringLiteral("qrc:/bench/Page.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("page: %s", qPrintable(component.errorString()));
        }
        root->setParentItem(window->contentItem());
        list = root->findChild<QQuickItem *>(QStringLiteral("list"));
        window->show();
        frame();
    }
    void frame() {
        const int before = swapped;
        window->update();
        QElapsedTimer waited;
        waited.start();
        while (swapped == before && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
};

Page *page = nullptr;

void BM_ScrollGroupedList(benchmark::State &state) {
    double y = 0;
    const double end = page->list->property("contentHeight").toDouble() - page->list->height();
    for (auto _ : state) {
        y += 7.3;
        if (y > end) {
            y = 0;
        }
        page->list->setProperty("contentY", y);
        page->frame();
    }
}

BENCHMARK(BM_ScrollGroupedList)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    veltrin::Theme installed(nullptr);
    veltrin::Theme::install(&installed);
    Page shared;
    page = &shared;
    const int code = bench::runBenchmarks(argc, argv);
    veltrin::Theme::install(nullptr);
    return code;
}
