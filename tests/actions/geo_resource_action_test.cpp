// Geodata updates against the stand-in core: requests, the core's progress
// events, refusals, disconnects and the download URLs.
#include "actions_fixture.h"
#include "veltrin/actions/geo_resource_action.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/common/message_exception.h"

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Checks how geodata updates are tracked between a request to the core and the events the core
// sends back. A request or a starting event puts the resource's key in a shared set, and a
// finishing event, a refusal or a disconnect takes it out. The tests play the core's events by
// calling the handler directly, then compare that set with the notices shown. The last test covers
// replacing a download address.
class GeoResourceActionTest : public ActionsTest {
protected:
    std::shared_ptr<GeoResourceAction> geo() { return container->controller(geoResourceActionProvider); }
    bool updating(GeoResource r) { return container->read(updatingKeysProvider).contains(updatingKey(r)); }
};

} // namespace

TEST_F(GeoResourceActionTest, RequestsShareOneKeyAndTheFinishingEventAnnouncesOnce) {
    startCore();
    // Awaiting ends when the core has accepted the request, not when the data is there, so the key
    // is still held afterwards. Both requests reach the core but share the key, and one finishing
    // event releases it.
    await(geo()->updateGeoResource(GeoResource::GEOSITE));
    await(geo()->updateGeoResource(GeoResource::GEOSITE));
    EXPECT_EQ(calls(QStringLiteral("updateGeoData")).size(), 2);
    EXPECT_TRUE(updating(GeoResource::GEOSITE));

    // After the name come whether the update is running, whether it was skipped, and the error.
    // The spelling changes between the two events on purpose; both must find the same key.
    geo()->handleCoreUpdate(QStringLiteral("geosite"), true, false, std::nullopt);
    geo()->handleCoreUpdate(QStringLiteral("GeoSite"), false, false, std::nullopt);
    EXPECT_FALSE(updating(GeoResource::GEOSITE));
    EXPECT_EQ(noticeTexts(), QStringList{QStringLiteral("GEOSITE updated")});

    // A second finishing event belongs to no request: no message.
    geo()->handleCoreUpdate(QStringLiteral("geosite"), false, false, std::nullopt);
    EXPECT_EQ(noticeTexts().size(), 1);
}

TEST_F(GeoResourceActionTest, OutcomesShowOnlyForRequestsAndSuccessOnlyWhenAnnounced) {
    startCore();
    struct Case {
        std::optional<bool> request; // nothing: the core updates on its own
        bool skipped;
        std::optional<QString> error;
        QStringList shown;
    };
    // An empty error text counts as success, so the second case shows "ASN updated". A request
    // made with false hides success but still shows an error, while an update the core began on
    // its own shows neither.
    const QList<Case> cases = {
        {true, true, std::nullopt, {QStringLiteral("ASN is already up to date")}},
        {true, false, QString(), {QStringLiteral("ASN updated")}},
        {false, false, std::nullopt, {}},
        {false, false, QStringLiteral("download failed: 404"), {QStringLiteral("download failed: 404")}},
        {std::nullopt, false, QStringLiteral("download failed: 404"), {}},
        {std::nullopt, false, std::nullopt, {}},
    };
    for (const Case &c : cases) {
        // The presenter is kept for the whole test, so notices from the previous case would
        // otherwise be counted in this one.
        presenter->notices.clear();
        if (c.request)
            await(geo()->updateGeoResource(GeoResource::ASN, *c.request));
        geo()->handleCoreUpdate(QStringLiteral("asn"), true, false, std::nullopt);
        // Holds in the cases without a request as well, since the starting event takes the key by
        // itself.
        EXPECT_TRUE(updating(GeoResource::ASN));
        geo()->handleCoreUpdate(QStringLiteral("asn"), false, c.skipped, c.error);
        EXPECT_FALSE(updating(GeoResource::ASN));
        EXPECT_EQ(noticeTexts(), c.shown) << c.request.value_or(-1) << c.error.value_or(QString()).toStdString();
    }
}

TEST_F(GeoResourceActionTest, NamesAreReadInEveryWrittenFormAndUnknownOnesChangeNothing) {
    startCore();
    for (const QString &name : {QStringLiteral("geo-ip"), QStringLiteral("GEOIP"), QStringLiteral("GeoIp")}) {
        geo()->handleCoreUpdate(name, true, false, std::nullopt);
        EXPECT_TRUE(updating(GeoResource::GEOIP)) << name.toStdString();
        geo()->handleCoreUpdate(name, false, false, std::nullopt);
        EXPECT_FALSE(updating(GeoResource::GEOIP)) << name.toStdString();
    }
    const QSet<QString> before = container->read(updatingKeysProvider);
    // An unknown name must throw before the set is touched, which the comparison with the earlier
    // copy confirms.
    EXPECT_THROW(geo()->handleCoreUpdate(QStringLiteral("geo-asn"), true, false, std::nullopt), ArgumentError);
    EXPECT_EQ(container->read(updatingKeysProvider), before);
}

TEST_F(GeoResourceActionTest, ARefusalIsPassedOnAndReleasesOnlyAKeyItTook) {
    // A non-empty text as the result is a refusal, even though the call itself succeeded; it comes
    // back as an exception carrying that text.
    startCore(R"({"methods": {"updateGeoData": {"result": "geodata update already queued"}}})");
    try {
        await(geo()->updateGeoResource(GeoResource::MMDB));
        ADD_FAILURE() << "the refusal was not passed on";
    } catch (const MessageException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("geodata update already queued"));
    }
    EXPECT_FALSE(updating(GeoResource::MMDB));
    // The refused request leaves no announcement behind.
    geo()->handleCoreUpdate(QStringLiteral("mmdb"), false, false, std::nullopt);
    EXPECT_TRUE(noticeTexts().isEmpty());

    // While the core's own update runs, a refused request keeps its key.
    geo()->handleCoreUpdate(QStringLiteral("mmdb"), true, false, std::nullopt);
    // The key was taken by the starting event, not by this request, so the failure must leave it.
    // Releasing it would show the running update as finished.
    EXPECT_THROW(await(geo()->updateGeoResource(GeoResource::MMDB)), MessageException);
    EXPECT_TRUE(updating(GeoResource::MMDB));
}

TEST_F(GeoResourceActionTest, ADisconnectForgetsRunningUpdatesSoANewRequestTakesAFreshKey) {
    startCore();
    await(geo()->updateGeoResource(GeoResource::GEOSITE));
    // A finishing event for this update can't be counted on once the core is gone, so the
    // disconnect has to clear the key. Events are drained after each status change to let the
    // listeners run.
    container->controller(coreStatusProvider)->setValue(CoreStatus::disconnected);
    drainEvents();
    EXPECT_FALSE(updating(GeoResource::GEOSITE));
    container->controller(coreStatusProvider)->setValue(CoreStatus::connected);
    drainEvents();

    // Asks for no announcement, unlike the request before the disconnect. If that older request
    // were still remembered, the finishing event would show "GEOSITE updated" and the final check
    // would fail.
    await(geo()->updateGeoResource(GeoResource::GEOSITE, false));
    EXPECT_TRUE(updating(GeoResource::GEOSITE));
    geo()->handleCoreUpdate(QStringLiteral("geosite"), false, false, std::nullopt);
    EXPECT_FALSE(updating(GeoResource::GEOSITE));
    EXPECT_TRUE(noticeTexts().isEmpty());
}

TEST_F(GeoResourceActionTest, OnlyAUrlReplacesTheDownloadAddress) {
    startCore();
    const QString url = QStringLiteral("https://mirror.example.test/geosite.dat");
    geo()->updateGeoResourceUrl(GeoResource::GEOSITE, url);
    // Taken after the valid change, so the loop below also proves that a bad address does not put
    // the default back.
    const PatchClashConfig patched = container->read(patchClashConfigProvider);
    EXPECT_EQ(patched.geoXUrl().value(GeoResource::GEOSITE), url);
    EXPECT_EQ(patched.geoXUrl().value(GeoResource::MMDB), GeoXUrlMap::defaults().value(GeoResource::MMDB));

    // In turn: no scheme, a scheme without a host, https with nothing after it, and empty text.
    // Each must throw and leave the whole configuration equal to the earlier copy.
    for (const QString &bad : {QStringLiteral("mirror.example.test"), QStringLiteral("mailto:a@b.test"),
                               QStringLiteral("https://"), QString()}) {
        try {
            geo()->updateGeoResourceUrl(GeoResource::GEOSITE, bad);
            ADD_FAILURE() << bad.toStdString();
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.name(), QStringLiteral("newUrl"));
            EXPECT_EQ(e.message(), QStringLiteral("Not a valid URL"));
        }
        EXPECT_EQ(container->read(patchClashConfigProvider), patched);
    }
}
