// The quick edit of the custom proxies as share links, with the stand-in
// core (a real process on a real pipe) writing and reading the links. The
// stand-in writes a proxy with a name, type, server and integer port as
// "<type>://<server>:<port>#<name>" and reads such links back with those
// four fields only.
#include "nimbrel/bridge/nimbrel_lib.h"
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/json.h"
#include "veltrin/core/core_rpc_client.h"
#include "veltrin/core/core_transport.h"
#include "veltrin/core/rpc_core_handler.h"
#include "veltrin/state/share_link_core.h"

#include <gtest/gtest.h>

using namespace veltrin;
using veltrin::test::await;

namespace {

// Stacks a CoreController on a real process from the bottom up: the transport binding, the RPC
// client on it, the handler on the client and the controller on the handler. Each of the upper
// three is built from a reference to the one below.
class ShareLinkCoreTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        if (!isNimbrelLibInitialized())
            await(NimbrelLib::instance().init());
        // The name is new for each test, and the pipe is opened before the process starts, since
        // the process is given that name to connect to.
        const QString pipe = test::freshPipeName();
        binding_ = std::make_unique<DesktopCoreTransportBinding>(IpcCoreTransport::create(pipe));
        await(binding_->open());
        client_ = std::make_unique<CoreRpcClient>(*binding_);
        test::startStandInCore(core_, pipe, writeFile(QStringLiteral("scenario.json"), "{}"));
        // A started process is not yet a connected one, so the wait for the connection follows
        // before the handler is built on top.
        ASSERT_TRUE(core_.waitForStarted(5000));
        (void)await(binding_->waitUntilConnected(std::chrono::seconds(10)));
        handler_ = std::make_unique<RpcCoreHandler>(*client_);
        controller_ = std::make_unique<CoreController>(*handler_);
    }

    // Goes from the top down, so no layer outlives the one it refers to. The client is closed
    // while the process still runs, the binding after it has ended. gtest also calls TearDown
    // after a SetUp that stopped early, so pointers may be null: reset() accepts that, while the
    // close() calls need the checks.
    void TearDown() override {
        controller_.reset();
        handler_.reset();
        if (client_)
            await(client_->close());
        client_.reset();
        core_.kill();
        core_.waitForFinished(3000);
        if (binding_)
            await(binding_->close());
        binding_.reset();
        TempHomeTest::TearDown();
    }

    // Declared from the bottom up. Members are destroyed in reverse order, so an upper layer goes
    // before the one it refers to.
    QProcess core_;
    std::unique_ptr<DesktopCoreTransportBinding> binding_;
    std::unique_ptr<CoreRpcClient> client_;
    std::unique_ptr<RpcCoreHandler> handler_;
    std::unique_ptr<CoreController> controller_;
};

CustomProxy sharedProxy(qint64 id, const char *definition) {
    return CustomProxy({.id = id, .definition = veltrin::test::parse(definition)});
}

} // namespace

TEST_F(ShareLinkCoreTest, EditedLinksComeBackAsTheNewCustomProxies) {
    const QList<CustomProxy> proxies{
        sharedProxy(1, R"({"name": "HK", "type": "ss", "server": "hk.example.net", "port": 8388})"),
        sharedProxy(2, R"({"name": "Manual", "type": "socks5", "server": "m.example.net"})"),
        sharedProxy(3, R"({"name": "JP", "type": "vmess", "server": "jp.example.net", "port": 443,
                           "uuid": "11111111-2222-3333-4444-555555555555", "ws-opts": {"path": "/ws"}})"),
        sharedProxy(4, R"({"name": "Old", "type": "ss", "server": "o.example.net", "port": 1})"),
    };
    const QStringList links = await(customProxyLinks(*controller_, proxies));
    // The list keeps a place for each proxy, so links[i] belongs to proxies[i]. "Manual" has no
    // port and gets an empty string, which textOf leaves out of the text.
    ASSERT_EQ(links, (QStringList{"ss://hk.example.net:8388#HK", "", "vmess://jp.example.net:443#JP",
                                  "ss://o.example.net:1#Old"}));
    EXPECT_EQ(ShareLinkEdit::textOf(links),
              "ss://hk.example.net:8388#HK\nvmess://jp.example.net:443#JP\nss://o.example.net:1#Old");

    // JP moves to another server, Old goes, SG is new, one line is no link.
    const QString edited = QStringLiteral("ss://hk.example.net:8388#HK\n"
                                          "vmess://jp2.example.net:443#JP\n"
                                          "not a link\n"
                                          "trojan://sg.example.net:443#SG\n");
    const ShareLinkEdit edit = ShareLinkEdit::read(edited, links, proxies);
    const ShareLinkDecoding decoding = await(decodeShareLinkEdit(*controller_, edit));
    EXPECT_EQ(decoding.unreadLines, (QList<qsizetype>{3}));
    EXPECT_EQ(decoding.decoded.keys().size(), 2);
    EXPECT_EQ(decoding.unlinked.keys().size(), 2);
    // unlinked is keyed by proxy id and holds what the old link reads back as, hence still the old
    // server for 3.
    EXPECT_EQ(decoding.unlinked.value(3)["server"], "jp.example.net");

    const QList<CustomProxy> result = edit.apply(decoding.decoded, {}, decoding.unlinked);
    ASSERT_EQ(result.size(), 4);
    // HK is unchanged, and Manual keeps its place although the text never showed it: having no
    // link is not the same as being deleted. Old did have a link, and its line is gone, so it is
    // dropped.
    EXPECT_EQ(result[0], proxies[0]);
    EXPECT_EQ(result[1], proxies[1]);
    // Same id, the new server, and what the old link could not carry.
    EXPECT_EQ(result[2].id(), 3);
    EXPECT_EQ(result[2].definition(),
              veltrin::test::parse(R"({"name": "JP", "type": "vmess", "server": "jp2.example.net",
                                                     "port": 443, "uuid": "11111111-2222-3333-4444-555555555555",
                                                     "ws-opts": {"path": "/ws"}})"));
    EXPECT_EQ(result[3].name(), "SG");
    // A new proxy must not take an id from the old list, not even the 4 that has just become free.
    EXPECT_FALSE(QList<qint64>({1, 2, 3, 4}).contains(result[3].id()));
}
