// The keyed record model as a ListView meets it: leaving rows stay until
// the view settles them, moves are move signals (relaid out in place past
// the cap), and KeyedAnimatedList grows, shrinks and settles its rows on
// the animation clock.
#include "tests/support/view/view_harness.h"
#include "veltrin/bind/keyed_record_list_model.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/ui/animation_clock.h"
#include "veltrin/ui/theme.h"

#include <QQmlContext>
#include <QTest>

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace veltrin;

namespace {

TrackerInfo keyedConnection(const QString &id, qint64 upload = 0) {
    return TrackerInfo::fromJson(Json({{"id", id.toStdString()},
                                       {"upload", upload},
                                       {"download", 0},
                                       {"start", "2024-01-02T03:04:05.000Z"},
                                       {"metadata", Json::object()},
                                       {"chains", Json::array()},
                                       {"rule", "Match"},
                                       {"rulePayload", ""}}));
}

QList<TrackerInfo> keyedConnections(const char *ids) {
    QList<TrackerInfo> records;
    for (const QString &id : QString::fromLatin1(ids).split(u' ', Qt::SkipEmptyParts))
        records.append(keyedConnection(id));
    return records;
}

QString idOf(const TrackerInfo &record) { return record.id(); }

// "a" settled, "+a" entering, "-a" leaving, read through the model's roles.
QString rowsOf(const KeyedRecordListModel &model) {
    const QHash<int, QByteArray> roles = model.roleNames();
    const int phaseRole = roles.key("entryPhase");
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const int phase = model.data(model.index(row), phaseRole).toInt();
        out << QString::fromLatin1(phase == 1 ? "+" : phase == 2 ? "-" : "") + model.get(row).value("id").toString();
    }
    return out.join(u' ');
}

} // namespace

TEST(KeyedRecordListModel, SignalsWhatAListViewAnimates) {
    KeyedRecordListModel model;
    model.setRecords(keyedConnections("a b c"), idOf);
    EXPECT_EQ(rowsOf(model), QStringLiteral("a b c"));

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy relaid(&model, &QAbstractItemModel::layoutChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRecords(keyedConnections("b c d"), idOf);
    EXPECT_EQ(rowsOf(model), QStringLiteral("-a b c +d"));
    EXPECT_TRUE(model.transitioning());
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(inserted.size(), 1);
    model.settle();
    EXPECT_EQ(rowsOf(model), QStringLiteral("b c d"));
    EXPECT_EQ(removed.size(), 1);
    EXPECT_FALSE(model.transitioning());

    // Reversed: moves only, nothing enters or leaves.
    model.setRecords(keyedConnections("d c b"), idOf);
    EXPECT_EQ(rowsOf(model), QStringLiteral("d c b"));
    EXPECT_EQ(moved.size(), 2);
    EXPECT_FALSE(model.transitioning());

    // Past the move cap: refreshed in place, with neither a layout change
    // nor a reset (a ListView takes either as a reason to rebuild every
    // delegate in view); only a change of length comes as rows.
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << QStringLiteral("k%1").arg(i);
    QList<TrackerInfo> forward;
    QList<TrackerInfo> backward;
    for (const QString &id : many)
        forward.append(keyedConnection(id));
    for (auto it = forward.crbegin(); it != forward.crend(); ++it)
        backward.append(*it);
    model.setRecords(forward, idOf); // 200 in, 3 out: replaced, settled
    EXPECT_FALSE(model.transitioning());
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const qsizetype movesBefore = moved.size();
    const qsizetype insertsBefore = inserted.size();
    model.setRecords(backward, idOf);
    EXPECT_EQ(relaid.size(), 0);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(moved.size(), movesBefore);
    EXPECT_EQ(inserted.size(), insertsBefore);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(model.get(0).value("id").toString(), QStringLiteral("k199"));
    EXPECT_EQ(model.keyAt(199), QStringLiteral("k0"));
    // Shorter (by more changes than animate) and reshuffled past the cap:
    // the tail goes, the rest refresh.
    QList<TrackerInfo> fewer;
    for (int i = 0; i < 140; i += 2)
        fewer.append(forward[i]);
    for (int i = 139; i > 0; i -= 2)
        fewer.append(forward[i]);
    QSignalSpy removedRows(&model, &QAbstractItemModel::rowsRemoved);
    model.setRecords(fewer, idOf);
    EXPECT_EQ(relaid.size(), 0);
    EXPECT_EQ(reset.size(), 0);
    ASSERT_EQ(removedRows.size(), 1);
    EXPECT_EQ(removedRows[0][1].toInt(), 140);
    EXPECT_EQ(removedRows[0][2].toInt(), 199);
    EXPECT_EQ(model.rowCount(), 140);
    EXPECT_FALSE(model.transitioning());
    EXPECT_EQ(model.keyAt(1), QStringLiteral("k2"));
    EXPECT_EQ(model.keyAt(70), QStringLiteral("k139"));
}

TEST(KeyedRecordListModel, RowsRefreshedInPlaceReachTheViewsInSlices) {
    // 200 rows, of which a view read 10 to 19 (where its delegates stand).
    QStringList ids;
    for (int i = 0; i < 200; ++i)
        ids << QStringLiteral("k%1").arg(i);
    QList<TrackerInfo> forward;
    for (const QString &id : ids)
        forward.append(keyedConnection(id));
    QList<TrackerInfo> backward(forward.crbegin(), forward.crend());
    const auto readRows = [](const KeyedRecordListModel &model, int first, int last) {
        for (int row = first; row <= last; ++row)
            model.data(model.index(row), Qt::UserRole + 1);
    };
    KeyedRecordListModel model;
    // The smallest budget: one slice per turn of the event loop.
    model.setChangeBudget(std::chrono::nanoseconds(1));
    model.setRecords(forward, idOf);
    readRows(model, 10, 19);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.setRecords(backward, idOf); // past the move cap: refreshed in place
    const auto told = [&] {
        QList<std::pair<int, int>> ranges;
        for (const QList<QVariant> &signal : changed)
            ranges.append({signal[0].toModelIndex().row(), signal[1].toModelIndex().row()});
        return ranges;
    };
    // The rows no view read at once, then the first slice of the read ones;
    // the data is the new list's already.
    EXPECT_EQ(told(), (QList<std::pair<int, int>>{{0, 9}, {20, 199}, {10, 11}}));
    EXPECT_TRUE(model.changesPending());
    EXPECT_EQ(model.keyAt(15), QStringLiteral("k184"));
    for (int turn = 0; turn < 10 && model.changesPending(); ++turn)
        QCoreApplication::processEvents();
    EXPECT_FALSE(model.changesPending());
    EXPECT_EQ(told(),
              (QList<std::pair<int, int>>{{0, 9}, {20, 199}, {10, 11}, {12, 13}, {14, 15}, {16, 17}, {18, 19}}));

    // A change of length while slices are pending tells the pending rows
    // first: the indices they were told by are about to move.
    readRows(model, 10, 19);
    model.setRecords(forward, idOf);
    changed.clear();
    ASSERT_TRUE(model.changesPending());
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, [&] {
        EXPECT_FALSE(model.changesPending());
        EXPECT_EQ(told(), (QList<std::pair<int, int>>{{12, 19}}));
    });
    model.setRecords(forward.mid(0, 100), idOf);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(model.rowCount(), 100);

    // Without a budget (the default) one change covers every row.
    KeyedRecordListModel whole;
    whole.setRecords(forward, idOf);
    readRows(whole, 10, 19);
    QSignalSpy wholeChanged(&whole, &QAbstractItemModel::dataChanged);
    whole.setRecords(backward, idOf);
    ASSERT_EQ(wholeChanged.size(), 1);
    EXPECT_EQ(wholeChanged[0][1].toModelIndex().row(), 199);
}

TEST(KeyedRecordListModel, RefusesAListThatRepeatsAKey) {
    // Rows are matched by key: a repeated one would have two rows claim one
    // place. The list is refused and the rows stay as they were.
    const struct {
        const char *shown, *next;
    } cases[] = {{"", "a a"}, {"a", "a a"}, {"a b", "b a b"}, {"a b c", "c a c b"}};
    for (const auto &c : cases) {
        KeyedRecordListModel model;
        if (*c.shown)
            model.setRecords(keyedConnections(c.shown), idOf);
        const int generation = model.generation();
        model.setRecords(keyedConnections(c.next), idOf);
        EXPECT_EQ(rowsOf(model), QString::fromLatin1(c.shown)) << c.next;
        EXPECT_EQ(model.generation(), generation) << c.next;
        // The next list without repeats is shown as usual.
        model.setRecords(keyedConnections("a z"), idOf);
        model.settle();
        EXPECT_EQ(rowsOf(model), QStringLiteral("a z")) << c.next;
    }
}

TEST(KeyedRecordListModel, ListGrowsShrinksAndSettlesOnTheClock) {
    KeyedRecordListModel model;
    model.setRecords(keyedConnections("a b"), idOf);
    Theme theme(nullptr);
    Theme::install(&theme);
    test::ViewHarness harness(QSize(200, 300));
    double now = 0;
    AnimationClock *clock = AnimationClock::of(harness.window());
    clock->setTimeSourceForTesting([&now] { return now; });
    const auto at = [&](double seconds) {
        now = seconds;
        const int frames = clock->frameCount();
        harness.window()->update();
        harness.waitFor([&] { return clock->frameCount() > frames + 1; });
    };
    harness.engine().rootContext()->setContextProperty(QStringLiteral("connections"), &model);
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
KeyedAnimatedList {
    width: 200
    height: 300
    model: connections
    delegate: KeyedRow {
        required property string entryKey
        objectName: "row-" + entryKey
        Rectangle { width: 200; height: 40; color: "steelblue" }
    }
})");
    ASSERT_TRUE(root);
    harness.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(harness.window()));
    at(0);
    // Delegates hang in the list's content item (their QObject parent is
    // the delegate model's).
    const auto row = [&](const char *id) -> QQuickItem * {
        auto *content = root->property("contentItem").value<QQuickItem *>();
        for (QQuickItem *item : content->childItems())
            if (item->objectName() == QStringLiteral("row-") + QString::fromLatin1(id))
                return item;
        return nullptr;
    };
    ASSERT_TRUE(row("a"));
    // Nothing animates on first show.
    EXPECT_EQ(row("a")->height(), 40);

    model.setRecords(keyedConnections("b c"), idOf);
    at(0.001);
    ASSERT_TRUE(row("c"));
    EXPECT_LT(row("c")->height(), 5);  // entering: grows from nothing
    EXPECT_GT(row("a")->height(), 35); // leaving: shrinks from full
    at(0.15);
    EXPECT_GT(row("c")->height(), 20); // ease-out: past half at half time
    EXPECT_LT(row("a")->height(), 20);
    at(0.35);
    EXPECT_EQ(rowsOf(model), QStringLiteral("b c"));
    ASSERT_TRUE(harness.waitFor([&] { return row("c") && row("c")->height() == 40; }));
    EXPECT_TRUE(harness.takeWarnings().isEmpty());
    Theme::install(nullptr);
}
