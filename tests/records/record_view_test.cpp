// Records as views read them: every field kind as a QVariant.
#include "tests/records/test_records.h"
#include "tests/support/json_text.h"
#include "veltrin/common/json.h"
#include "veltrin/records/record_view.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Read once on first use and then shared by both tests, so it must stay const. The text has no
// level and no password, which gives the tests an absent optional and an empty secret to look at.
const Sample &sample() {
    static const Sample s = Sample::fromJson(veltrin::test::parse(R"({
        "id": 7, "label": "home", "mode": "global", "order": [3, 1], "pages": ["logs", "dns"],
        "hosts": {"b": "2", "a": "1"}, "tun": {"route-address": ["10.0.0.0/8"], "stack": "gvisor"},
        "updatedAt": "2024-01-02T03:04:05.006Z", "interval": 1500000,
        "extra": {"k": [1, null, 2.5, "t", true]}, "enhanced-mode": "fake-ip"})"));
    return s;
}

TEST(RecordView, EachFieldKindBecomesWhatQmlReads) {
    const Sample &s = sample();
    auto field = [&](const char *name) { return rec::fieldVariant(s, QString::fromLatin1(name)); };
    EXPECT_EQ(field("id"), QVariant(qint64(7)));
    EXPECT_EQ(field("label"), QVariant(QStringLiteral("home")));
    EXPECT_EQ(field("ratio"), QVariant(1.5));
    // Enumerations by wire name, whatever the JSON key is called.
    EXPECT_EQ(field("mode"), QVariant(QStringLiteral("global")));
    EXPECT_EQ(field("dnsMode"), QVariant(QStringLiteral("fake-ip")));
    // Absent optionals are null, not undefined.
    EXPECT_TRUE(field("level").isNull());
    // isNull is also true for an invalid QVariant, which QML would see as undefined, so the type
    // is checked to tell the two apart.
    EXPECT_EQ(field("level").metaType(), QMetaType::fromType<std::nullptr_t>());
    EXPECT_EQ(field("order"), QVariant(QVariantList{qint64(3), qint64(1)}));
    EXPECT_EQ(field("pages"), QVariant(QVariantList{QStringLiteral("logs"), QStringLiteral("dns")}));
    // A QVariantMap sorts by key, so the order b, a of the record is not kept in the view.
    EXPECT_EQ(field("hosts"), QVariant(QVariantMap{{"a", QStringLiteral("1")}, {"b", QStringLiteral("2")}}));
    // A nested record turns into a map keyed by field names, so the value read from route-address
    // is found under routeAddress.
    const QVariantMap tun = field("tun").toMap();
    EXPECT_EQ(tun.value("stack"), QVariant(QStringLiteral("gvisor")));
    EXPECT_EQ(tun.value("routeAddress"), QVariant(QStringList{"10.0.0.0/8"}));
    EXPECT_EQ(tun.value("device"), QVariant(QStringLiteral("Orbelith")));
    EXPECT_EQ(field("updatedAt").toDateTime().toMSecsSinceEpoch(),
              QDateTime::fromString("2024-01-02T03:04:05.006Z", Qt::ISODateWithMs).toMSecsSinceEpoch());
    // The record holds 1,500,000 microseconds, and the view gets them divided by 1,000.
    EXPECT_EQ(field("interval"), QVariant(1500.0)); // milliseconds
    const QVariantList extra = field("extra").toMap().value("k").toList();
    // Stops the test if the length is wrong, since the lines below index into the list.
    ASSERT_EQ(extra.size(), 5);
    EXPECT_EQ(extra[0], QVariant(qint64(1)));
    EXPECT_TRUE(extra[1].isNull());
    EXPECT_EQ(extra[2], QVariant(2.5));
    EXPECT_EQ(extra[3], QVariant(QStringLiteral("t")));
    EXPECT_EQ(extra[4], QVariant(true));
    // A secret is a value like any other for the view that shows it.
    EXPECT_EQ(field("password"), QVariant(QString()));
}

TEST(RecordView, FieldsByIndexNameAndAsAMap) {
    const Sample &s = sample();
    const QStringList names = rec::fieldNames<Sample>();
    ASSERT_EQ(names.first(), QStringLiteral("id"));
    EXPECT_TRUE(names.contains(QStringLiteral("dnsMode"))); // the field's name, not its key
    // The position in fieldNames is the index that fieldVariant takes, so both ways of asking must
    // agree for each field.
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(rec::fieldVariant(s, i), rec::fieldVariant(s, names[i])) << names[i].toStdString();
    // An unknown field gives an invalid QVariant, unlike an absent optional, which is a valid one
    // holding null. -1 and size() are the nearest indices outside the range at either end.
    EXPECT_FALSE(rec::fieldVariant(s, -1).isValid());
    EXPECT_FALSE(rec::fieldVariant(s, int(names.size())).isValid());
    EXPECT_FALSE(rec::fieldVariant(s, QStringLiteral("enhanced-mode")).isValid());
    const QVariantMap all = rec::toVariantMap(s);
    EXPECT_EQ(all.keys().size(), names.size());
    EXPECT_EQ(all.value("label"), QVariant(QStringLiteral("home")));
    EXPECT_EQ(Sample::recordView().recordName, QStringLiteral("Sample"));
}

} // namespace
