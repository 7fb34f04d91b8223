/*
 * Checks that a QML document bound to state cells follows them through two adapters, CellBinding
 * for a single value and CellListModel for a list. Each test makes a cell, a container and an
 * engine, sets the adapter as a context name, loads a small QtObject whose properties read that
 * name, then changes the cell and reads the properties back from C++. A change travels from the
 * container through the adapter to the QML expression, so the tests drain microtasks or spin the
 * event loop where a result comes later. They also expect QML to have reported no warnings.
 */
#include "tests/bind/qml_test_engine.h"
#include "tests/support/async.h"
#include "veltrin/bind/cell_binding.h"

#include <QPromise>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

using namespace veltrin;

namespace {

// A QtObject with the given properties, which read `object` under the name
// `name`.
struct PropertiesEngine : test::QmlTestEngine {
    // Callers pass only property lines, which are wrapped into a whole document here. The base
    // load sets the context name before it creates the object, so the first evaluation of the
    // properties already finds `object`.
    std::unique_ptr<QObject> loadWith(const QString &name, QObject *object, const QByteArray &properties) {
        return load("import QtQml\nQtObject {\n" + properties + "\n}\n", QStringLiteral("cell_binding_test.qml"), name,
                    object);
    }
};
} // namespace

TEST(QmlAdapter, ALabelBoundToACellFollowsIt) {
    const auto count = stateCell<int>("count", 1);
    const Cell<QString> label =
        cell<QString>("label", [&](CellRef ref) { return QStringLiteral("%1 items").arg(ref.watch(count)); });
    StateContainer container;
    PropertiesEngine qml;
    auto *binding = CellBinding::create(container, label, &qml.engine);
    auto root = qml.loadWith(QStringLiteral("labelCell"), binding, R"(
        property string text: labelCell.value
        property bool busy: labelCell.loading
    )");
    ASSERT_TRUE(root) << qml.report();
    EXPECT_EQ(root->property("text").toString(), QStringLiteral("1 items"));
    EXPECT_EQ(binding->cellName(), QStringLiteral("labelProvider"));

    // The label only watches count, so this write reaches it through a recomputation; the
    // microtasks are drained before the new text is read, where 3 gives "3 items".
    container.controller(count)->setState(3);
    drainMicrotasks();
    EXPECT_EQ(root->property("text").toString(), QStringLiteral("3 items"));
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.report();

    // The binding keeps the cell alive while it exists.
    drainMicrotasks();
    EXPECT_TRUE(container.exists(label));
    // The QML object goes first, so that none of its expressions is left reading a deleted
    // binding. The cell's disposal is checked only after the microtasks have run.
    root.reset();
    delete binding;
    drainMicrotasks();
    EXPECT_FALSE(container.exists(label));
}

TEST(QmlAdapter, AsyncCellShowsLoadingThenValueOrError) {
    // QPromise can only be moved, so a shared pointer lets the cell's lambda hold it while the
    // test finishes it later.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    const AsyncCell<int> answer = asyncCell<int>("answer", [promise](CellRef) -> QCoro::Task<int> {
        // The inner coroutine takes the future as a parameter, which is kept in the coroutine
        // frame. A capture would live in the lambda object, a temporary that is gone before the
        // coroutine resumes.
        return [](QFuture<int> f) -> QCoro::Task<int> { co_return co_await f; }(promise->future());
    });
    StateContainer container;
    PropertiesEngine qml;
    auto *binding = CellBinding::create(container, answer, &qml.engine);
    auto root = qml.loadWith(QStringLiteral("answerCell"), binding, R"(
        property string text: answerCell.loading ? "…" : String(answerCell.value)
    )");
    ASSERT_TRUE(root) << qml.report();
    EXPECT_EQ(root->property("text").toString(), QStringLiteral("…"));
    promise->addResult(42);
    promise->finish();
    ASSERT_TRUE(test::spinUntil([&] { return !binding->loading(); }));
    EXPECT_EQ(root->property("text").toString(), QStringLiteral("42"));
    EXPECT_TRUE(binding->error().isEmpty());
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.report();
}

TEST(QmlAdapter, FailedAsyncCellShowsItsErrorAndKeepsItsValue) {
    auto fails = std::make_shared<bool>(false);
    const AsyncCell<int> answer = asyncCell<int>("answer", [fails](CellRef) -> QCoro::Task<int> {
        // The flag is read each time the cell runs and passed by value, so setting it later
        // affects the next run and not one already started.
        return [](bool fail) -> QCoro::Task<int> {
            if (fail)
                throw std::runtime_error("no answer");
            co_return 42;
        }(*fails);
    });
    StateContainer container;
    PropertiesEngine qml;
    auto *binding = CellBinding::create(container, answer, &qml.engine);
    auto root = qml.loadWith(QStringLiteral("answerCell"), binding, R"(
        property string text: answerCell.error !== "" ? "failed: " + answerCell.error : String(answerCell.value)
    )");
    ASSERT_TRUE(root) << qml.report();
    ASSERT_TRUE(test::spinUntil([&] { return !binding->loading(); }));
    EXPECT_EQ(root->property("text").toString(), QStringLiteral("42"));

    *fails = true;
    // The second run throws, so the error becomes "no answer" while the value from the first run,
    // 42, stays readable beside it.
    container.invalidate(answer);
    ASSERT_TRUE(test::spinUntil([&] { return !binding->error().isEmpty(); }));
    EXPECT_FALSE(binding->loading());
    EXPECT_EQ(root->property("text").toString(), QStringLiteral("failed: no answer"));
    EXPECT_EQ(binding->value().toInt(), 42);
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.report();
}

TEST(QmlAdapter, ListCellAsModelChangesOnlyTheRowsThatDiffer) {
    const auto names = stateCell<QStringList>("names", QStringList{"a", "b", "c"});
    StateContainer container;
    PropertiesEngine qml;
    auto *model = CellListModel::create(container, names, &qml.engine);
    auto root = qml.loadWith(QStringLiteral("namesModel"), model, R"(
        property int rows: namesModel.count
        property string first: namesModel.count > 0 ? namesModel.get(0) : ""
    )");
    ASSERT_TRUE(root) << qml.report();
    EXPECT_EQ(root->property("rows").toInt(), 3);
    EXPECT_EQ(model->roleNames().value(CellListModel::ModelDataRole), QByteArrayLiteral("modelData"));

    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);

    // From a b c to a x b c, the rows after the new one only shift: one insertion at row 1 and no
    // changed data.
    container.controller(names)->setState(QStringList{"a", "x", "b", "c"}); // one row inserted
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);
    EXPECT_EQ(changed.size(), 0);

    // From a x b c to a y c, the two differing rows become one: x is changed to y in place and b
    // is removed.
    container.controller(names)->setState(QStringList{"a", "y", "c"}); // x,b -> y
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(reset.size(), 0);
    QStringList rows;
    for (int i = 0; i < model->rowCount(); ++i)
        rows.push_back(model->data(model->index(i), CellListModel::ModelDataRole).toString());
    EXPECT_EQ(rows, (QStringList{"a", "y", "c"}));
    EXPECT_EQ(root->property("rows").toInt(), 3);

    container.controller(names)->setState(QStringList{});
    EXPECT_EQ(root->property("rows").toInt(), 0);
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.report();
}
