// The window's scroll behaviour at the scale of a whole window: a tree of
// eight pages of 150 rows (about 6,000 items, eight vertical scroll views)
// under a BaseScrollBehavior, beside the same tree under a plain item (the
// baseline in the same run). Measured: one change of the tree (a row
// added to a page and removed again, each followed by the turn of the
// event loop in which the behaviour looks for scroll views again), and one
// whole scan of the tree.
#include "bench/bench_main.h"
#include "veltrin/scaffold/scroll_bar.h"
#include "veltrin/ui/theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <functional>
#include <memory>

namespace {

QByteArray windowTree(const char *root) {
    return QByteArray("import QtQuick\nimport Veltrin.Scaffold\n") + root + R"( {
    width: 1100; height: 720
    property int extra: 0
    Repeater {
        model: 8
        Item {
            width: 1100; height: 720
            Flickable {
                anchors.fill: parent
                contentHeight: rows.height
                Column {
                    id: rows
                    width: parent.width
                    Repeater {
                        model: 150
                        Item { width: 1100; height: 40; Item {} Item {} Item {} Item {} }
                    }
                }
            }
        }
    }
    Column {
        objectName: "live"
        Repeater { model: extra; Item { width: 10; height: 10; Item {} Item {} } }
    }
}
)";
}

struct Tree {
    QQmlEngine engine;
    std::unique_ptr<QQuickItem> root;
    explicit Tree(bool behaviour) {
        QQmlComponent component(&engine);
        component.setData(windowTree(behaviour ? "BaseScrollBehavior" : "Item"), QUrl(QStringLiteral("qrc:/T.qml")));
        root.reset(qobject_cast<QQuickItem *>(component.create()));
        if (!root) {
            qFatal("tree: %s", qPrintable(component.errorString()));
        }
        QCoreApplication::processEvents();
    }
};

// One change: a row added, the turn that follows, the row removed, the turn.
void BM_TreeChange(benchmark::State &state) {
    Tree tree(state.range(0) != 0);
    for (auto _ : state) {
        tree.root->setProperty("extra", 1);
        QCoreApplication::processEvents();
        tree.root->setProperty("extra", 0);
        QCoreApplication::processEvents();
    }
    if (auto *behaviour = qobject_cast<veltrin::scaffold::BaseScrollBehavior *>(tree.root.get())) {
        state.counters["bars"] = behaviour->barCount();
    }
    state.SetLabel(state.range(0) ? "under the behaviour" : "baseline: a plain item");
}

void BM_WholeScan(benchmark::State &state) {
    Tree tree(true);
    auto *behaviour = qobject_cast<veltrin::scaffold::BaseScrollBehavior *>(tree.root.get());
    for (auto _ : state) {
        behaviour->scan();
    }
    const std::function<int(QQuickItem *)> count = [&](QQuickItem *item) {
        int n = 1;
        for (QQuickItem *child : item->childItems()) {
            n += count(child);
        }
        return n;
    };
    state.counters["items"] = count(tree.root.get());
}

BENCHMARK(BM_TreeChange)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_WholeScan)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    veltrin::Theme installed(nullptr);
    veltrin::Theme::install(&installed);
    const int code = bench::runBenchmarks(argc, argv);
    veltrin::Theme::install(nullptr);
    return code;
}
