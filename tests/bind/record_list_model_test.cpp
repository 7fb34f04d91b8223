// A list of real records shown to QML through the one record list model:
// the delegates read the field names as roles.
#include "tests/bind/qml_test_engine.h"
#include "tests/support/async.h"
#include "veltrin/bind/record_list_model_cells.h"
#include "veltrin/common/json.h"
#include "veltrin/payloads/connection.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// The fields vary with `i` so that rows can be told apart: an odd one gets "fake-ip", an even one
// "normal". downloadSpeed is left out on purpose of the JSON, and the view shows it as null, so
// connection(1, 10) ends in "speed=1/null year=2024".
TrackerInfo connection(int i, qint64 upload = 0) {
    return TrackerInfo::fromJson(Json({{"id", "c" + std::to_string(i)},
                                       {"upload", upload},
                                       {"download", 2 * i},
                                       {"start", "2024-01-02T03:04:05.000Z"},
                                       {"metadata",
                                        {{"host", "host-" + std::to_string(i) + ".test"},
                                         {"dnsMode", i % 2 ? "fake-ip" : "normal"},
                                         {"destinationPort", "443"}}},
                                       {"chains", {"Proxy", "HK " + std::to_string(i)}},
                                       {"rule", "Match"},
                                       {"rulePayload", ""},
                                       {"uploadSpeed", i}}));
}

// Delegates that copy what they read into `seen`, one line per row.
constexpr const char *kView = R"(
import QtQml
import QtQml.Models
QtObject {
    property var seen: []
    property int rows: connections.count
    property Instantiator items: Instantiator {
        model: connections
        delegate: QtObject {
            property string line: model.id + " " + model.metadata.host + " " + metadata.dnsMode + " up=" + upload
                + " chains=" + chains.join(">") + " speed=" + uploadSpeed + "/" + downloadSpeed
                + " year=" + start.getUTCFullYear()
        }
        onObjectAdded: (index, object) => collect()
        onObjectRemoved: (index, object) => collect()
    }
    function collect() {
        var lines = [];
        for (var i = 0; i < items.count; ++i)
            if (items.objectAt(i))
                lines.push(items.objectAt(i).line);
        seen = lines;
    }
}
)";

// The view above over `model`.
struct ViewEngine : test::QmlTestEngine {
    // This overload hides the base class's load, so the call inside has to name the base. The
    // context name must stay "connections", which kView reads.
    std::unique_ptr<QObject> load(QObject *model) {
        return QmlTestEngine::load(kView, QStringLiteral("record_list_model_test.qml"), QStringLiteral("connections"),
                                   model);
    }
};
// The view collects by itself only when a delegate is added or removed. A row changed in place
// updates its delegate's line but not `seen`, so collect is called before each read.
QStringList seen(QObject *root) {
    QMetaObject::invokeMethod(root, "collect");
    return root->property("seen").toStringList();
}

TEST(RecordListModel, QmlReadsTheFieldsOfRealRecordsAsRoles) {
    // The model is declared before the engine and the root object, so it is destroyed after both
    // and the delegates never outlive it.
    RecordListModel model;
    model.setRecords(QList<TrackerInfo>{connection(1, 10), connection(2)});
    ViewEngine qml;
    auto root = qml.load(&model);
    ASSERT_TRUE(root) << qml.report();
    EXPECT_EQ(root->property("rows").toInt(), 2);
    EXPECT_EQ(seen(root.get()), QStringList({"c1 host-1.test fake-ip up=10 chains=Proxy>HK 1 speed=1/null year=2024",
                                             "c2 host-2.test normal up=0 chains=Proxy>HK 2 speed=2/null year=2024"}));
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.report();

    // A changed record changes its row in place; a new one is inserted.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // These equal the shown records in content but are newly made. Keeping them in a list lets the
    // next call pass before[0] again as the same record, so that only the second row differs and
    // the third is new.
    const QList<TrackerInfo> before{connection(1, 10), connection(2)};
    model.setRecords(before);
    model.setRecords(QList<TrackerInfo>{before[0], connection(2, 99), connection(3)});
    EXPECT_EQ(reset.size(), 0);
    // One signal comes from each call: the first for the newly made records, the second for c2,
    // whose upload goes from 0 to 99.
    EXPECT_EQ(changed.size(), 2); // the first setRecords made new records too
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(root->property("rows").toInt(), 3);
    const QStringList rows = seen(root.get());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[1].contains(QStringLiteral("up=99"))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith(QStringLiteral("c3 host-3.test"))) << rows[2].toStdString();
    EXPECT_TRUE(qml.warnings.isEmpty()) << qml.report();
}

TEST(RecordListModel, RolesAreTheFieldNamesAndGetGivesTheWholeRecord) {
    RecordListModel model;
    // The roles come from the type of the records, so a model that has been given none has no
    // roles.
    EXPECT_TRUE(model.roleNames().isEmpty());
    model.setRecords(QList<TrackerInfo>{connection(4)});
    const QHash<int, QByteArray> roles = model.roleNames();
    EXPECT_EQ(roles.size(), rec::fieldNames<TrackerInfo>().size());
    EXPECT_EQ(roles.value(model.roleOf(u"rulePayload")), QByteArray("rulePayload"));
    // An unknown field name gives -1, not a role that could be mistaken for a field's.
    EXPECT_EQ(model.roleOf(u"nope"), -1);
    EXPECT_EQ(model.data(model.index(0), model.roleOf(u"id")), QVariant(QStringLiteral("c4")));
    // A role that stands for no field gives an invalid QVariant, even one as common as
    // DisplayRole.
    EXPECT_FALSE(model.data(model.index(0), Qt::DisplayRole).isValid());
    EXPECT_EQ(model.get(0).value("metadata").toMap().value("host"), QVariant(QStringLiteral("host-4.test")));
    // Row 1 is past the end of a one-row model; get answers with an empty map.
    EXPECT_TRUE(model.get(1).isEmpty());

    // Records of another type replace the roles.
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    // Views read the role names again only on a reset, so a change of record type has to come as
    // one. The role of "host" is looked up after the change, since role numbers belong to the
    // current type.
    model.setRecords(QList<Metadata>{connection(5).metadata()});
    EXPECT_EQ(reset.size(), 1);
    EXPECT_EQ(model.data(model.index(0), model.roleOf(u"host")), QVariant(QStringLiteral("host-5.test")));
}

TEST(RecordListModel, FollowsAListCell) {
    const auto list = stateCell<QList<TrackerInfo>>("connections", QList<TrackerInfo>{connection(1)});
    StateContainer container;
    // No parent is passed, so the unique_ptr owns the model. It is declared after the container
    // and so is destroyed before it.
    auto model = std::unique_ptr<RecordListModel>(RecordListModel::create(container, list));
    EXPECT_EQ(model->count(), 1);
    // The model already shows the first list on creation; this second list reaches it through the
    // cell, with no call to setRecords.
    container.controller(list)->setState(QList<TrackerInfo>{connection(1), connection(2)});
    drainMicrotasks();
    EXPECT_EQ(model->count(), 2);
    EXPECT_EQ(model->data(model->index(1), model->roleOf(u"id")), QVariant(QStringLiteral("c2")));
}

} // namespace
