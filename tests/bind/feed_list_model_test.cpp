// The feeds (requests, logs, DNS queries) as list models over the real
// buffer cells: entries appended, the head trimmed when the buffer drops
// it, an entry rewritten in place signalling only its changed roles.
#include "tests/bind/installed_state.h"
#include "veltrin/bind/cell_value.h"
#include "veltrin/common/json.h"
#include "veltrin/payloads/connection.h"
#include "veltrin/state/runtime_cells.h"

#include <QSignalSpy>
#include <functional>

using namespace veltrin;

namespace {

// Builds an entry whose id and host follow from the number: 1 gives "c1" and "host-1.test". Both
// traffic counters start at 0, so a later non-zero value is a change in each.
TrackerInfo request(int i) {
    return TrackerInfo::fromJson(Json({{"id", "c" + std::to_string(i)},
                                       {"upload", 0},
                                       {"download", 0},
                                       {"start", "2024-01-02T03:04:05.000Z"},
                                       {"metadata", {{"host", "host-" + std::to_string(i) + ".test"}}},
                                       {"chains", {"Proxy"}},
                                       {"rule", "Match"},
                                       {"rulePayload", ""}}));
}

DnsQuery query(int i) {
    return DnsQuery::fromJson(
        Json({{"domain", "d" + std::to_string(i) + ".test"}, {"type", "A"}, {"time", "2024-01-02T03:04:05.000Z"}}));
}

class FeedListModelTest : public test::InstalledStateTest {
protected:
    // Buffers of three entries, so that the fourth drops the oldest.
    void SetUp() override {
        // This replaces the base class's set-up and does not call it, so the container has to be
        // both built and installed here.
        container = std::make_unique<StateContainer>(std::vector<CellOverride>{
            currentProfileProvider.overrideWithValue(std::nullopt),
            requestsProvider.overrideWithValue(FixedList<TrackerInfo>(3)),
            logsProvider.overrideWithValue(FixedList<Log>(3)),
            dnsQueriesProvider.overrideWithValue(FixedList<DnsQuery>(3)),
        });
        bind::installContainer(container.get());
    }

    std::unique_ptr<bind::FeedListModel> feed(const QString &cell) {
        // No QML engine creates this model, so the test takes the engine's steps itself: the
        // property is set first, then componentComplete() is called.
        auto model = std::make_unique<bind::FeedListModel>();
        model->setCell(cell);
        model->componentComplete();
        return model;
    }

    // Reads one role from every row, top to bottom, through get(), which returns a row's values by
    // role name.
    static QStringList column(const bind::FeedListModel &model, const QString &role) {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out.append(model.get(row).value(role).toString());
        return out;
    }
};

TEST_F(FeedListModelTest, AppendsAndTrimsTheHeadOfEachFeed) {
    struct Case {
        QString cell;
        QString role;
        // Appends the entry with the given number to the feed's own cell, so that one loop can
        // drive all three feeds.
        std::function<void(StateContainer &, int)> add;
        QStringList firstTwo;
        QStringList lastThree;
    };
    const QList<Case> cases{
        {"requests",
         "id",
         [](StateContainer &c, int i) { c.controller(requestsProvider)->addRequest(request(i)); },
         {"c1", "c2"},
         {"c3", "c4", "c5"}},
        {"logs",
         "payload",
         [](StateContainer &c, int i) {
             c.controller(logsProvider)->add(Log{LogLevel::warning, QStringLiteral("line %1").arg(i), {}});
         },
         {"line 1", "line 2"},
         {"line 3", "line 4", "line 5"}},
        {"dnsQueries",
         "domain",
         [](StateContainer &c, int i) { c.controller(dnsQueriesProvider)->add(query(i)); },
         {"d1.test", "d2.test"},
         {"d3.test", "d4.test", "d5.test"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        auto model = feed(c.cell);
        EXPECT_EQ(model->error(), QString());
        EXPECT_EQ(model->rowCount(), 0);
        // The spies are attached once the model is complete, so they count just the changes made
        // below.
        QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
        c.add(*container, 1);
        c.add(*container, 2);
        // Read without waiting: the model has to have followed the cell by the time the add
        // returns.
        EXPECT_EQ(column(*model, c.role), c.firstTwo);
        ASSERT_EQ(inserted.size(), 2);
        // rowsInserted carries the parent, the first row and the last row. The second signal's
        // first row is 1, so the entry was appended below row 0.
        EXPECT_EQ(inserted.at(1).at(1).toInt(), 1);
        EXPECT_EQ(removed.size(), 0);
        // The third entry fills the buffer, the fourth drops the first and the fifth drops the
        // second, which leaves 3, 4 and 5.
        c.add(*container, 3);
        c.add(*container, 4);
        c.add(*container, 5);
        EXPECT_EQ(column(*model, c.role), c.lastThree);
        // Each of the last two dropped the oldest row at the front.
        ASSERT_EQ(removed.size(), 2);
        for (const QList<QVariant> &args : removed) {
            // First and last removed row are both 0: one row at a time, from the head.
            EXPECT_EQ(args.at(1).toInt(), 0);
            EXPECT_EQ(args.at(2).toInt(), 0);
        }
        EXPECT_EQ(inserted.size(), 5);
        // A reset would make a view rebuild all its rows, so trimming has to be told as single
        // removals and insertions.
        EXPECT_EQ(reset.size(), 0);
    }
}

TEST_F(FeedListModelTest, ARewrittenEntryChangesInPlaceWithOnlyItsChangedRoles) {
    auto model = feed(QStringLiteral("requests"));
    for (int i = 1; i <= 3; ++i)
        container->controller(requestsProvider)->addRequest(request(i));
    const QHash<int, QByteArray> names = model->roleNames();
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);

    // The pair holds download first and then upload, as the values read back below show: 200
    // downloaded, 100 uploaded. c1 and c3 are not named and stay as they are.
    container->controller(requestsProvider)->updateTraffic({{QStringLiteral("c2"), {200, 100}}});

    ASSERT_EQ(changed.size(), 1);
    // c2 is the second entry, so the changed range both starts and ends at row 1.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().row(), 1);
    EXPECT_EQ(changed.at(0).at(1).toModelIndex().row(), 1);
    QStringList roles;
    for (int role : changed.at(0).at(2).value<QList<int>>())
        roles.append(QString::fromUtf8(names.value(role)));
    // The signal's order of roles does not matter here; sorting makes the comparison independent
    // of it.
    roles.sort();
    EXPECT_EQ(roles, QStringList({"download", "upload"}));
    EXPECT_EQ(model->get(1).value("upload").toLongLong(), 100);
    EXPECT_EQ(model->get(1).value("download").toLongLong(), 200);
    // The ids and their order are unchanged, and no insertion or removal is signalled, so a view
    // can keep its delegates.
    EXPECT_EQ(column(*model, "id"), QStringList({"c1", "c2", "c3"}));
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(removed.size(), 0);
}

TEST_F(FeedListModelTest, LoadsInQmlWithoutWarnings) {
    // Added before the panel exists, so the model has to pick up what the buffer already holds.
    container->controller(logsProvider)->add(Log{LogLevel::error, QStringLiteral("first"), {}});
    QQuickItem *panel = load(R"(
import QtQuick
import Veltrin.Bind
Column {
    property alias rows: repeater.count
    Repeater {
        id: repeater
        model: FeedListModel { cell: "logs" }
        delegate: Text { required property string payload; required property string logLevel; text: logLevel + " " + payload }
    }
}
)");
    ASSERT_NE(panel, nullptr);
    // Added while the panel is live, so this one has to arrive as an appended row.
    container->controller(logsProvider)->add(Log{LogLevel::info, QStringLiteral("second"), {}});
    EXPECT_TRUE(harness->waitFor([&] { return panel->property("rows").toInt() == 2; }, 3000));
    QStringList texts;
    for (QQuickItem *child : panel->childItems())
        if (child->property("text").isValid())
            texts.append(child->property("text").toString());
    EXPECT_EQ(texts, QStringList({"error first", "info second"}));
}

} // namespace
