// Loading, the content-hash check, handles and streams of the bridge.
#include "nimbrel_fixture.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <thread>

using namespace veltrin;
using namespace veltrin::test;

// Uses a fresh NimbrelLib rather than the shared instance, which another test may already have
// initialised.
TEST(NimbrelBridge, OperationsBeforeInitFailAndSendNothing) {
    NimbrelLib lib;
    EXPECT_FALSE(lib.isInitialized());
    EXPECT_THROW(lib.api(), NimbrelStateError);
    EXPECT_EQ(messageOf([&] { lib.api(); }),
              "The native bridge has not been initialised: NimbrelLib.init must complete first");
}

TEST(NimbrelBridge, LibraryWithAnotherContentHashIsRefused) {
    NimbrelLib lib;
    // The path must be set before init(). The library in this directory reports the expected hash
    // plus one, as the message check below requires.
    lib.setLibraryPathForTesting(veltrin::test::testPath(ORBELITH_BIN_DIR "/wrong-hash/libnimbrel.so"));
    QString text = messageOf([&] { await(lib.init()); });
    EXPECT_TRUE(text.startsWith(
        QStringLiteral("Content hash mismatch: the application expects %1 but").arg(nimbrel::api::kContentHash)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("reports %1.").arg(nimbrel::api::kContentHash + 1))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("must be rebuilt together"))) << text.toStdString();
    // A refused library must leave the object uninitialised, so that no later call can reach code
    // with a different wire format.
    EXPECT_FALSE(lib.isInitialized());
}

TEST(NimbrelBridge, MissingLibraryIsALoadError) {
    NimbrelLib lib;
    lib.setLibraryPathForTesting(veltrin::test::testPath(ORBELITH_BIN_DIR "/no-such-dir/libnimbrel.so"));
    EXPECT_THROW(await(lib.init()), NimbrelLoadError);
    EXPECT_FALSE(lib.isInitialized());
}

// The path is fixed before any init() and does not depend on the working directory.
TEST(NimbrelBridge, DefaultPathIsBesideTheExecutable) {
    NimbrelLib lib;
    EXPECT_EQ(lib.libraryPath(), QDir(QCoreApplication::applicationDirPath()).absoluteFilePath("libnimbrel.so"));
    EXPECT_TRUE(QDir::isAbsolutePath(lib.libraryPath()));
}

// This goes through the shared instance, since the free functions use that one. The second init()
// has to fail without tearing down the state set up by the first.
TEST(NimbrelBridge, InitTwiceFailsAndTheFirstStateStaysUsable) {
    ensureNimbrelInitialized();
    EXPECT_TRUE(isNimbrelLibInitialized());
    EXPECT_THROW(await(NimbrelLib::instance().init()), NimbrelStateError);
    EXPECT_TRUE(isNimbrelLibInitialized());
    // Still usable: a real call round-trips.
    EXPECT_TRUE(await(setHotKeys({})).isEmpty());
}

TEST(NimbrelBridge, DisposedHandleFailsWithTheTypeNameAndDisposeTwiceIsHarmless) {
    ensureNimbrelInitialized();
    IpcServer server = await(IpcServer::bind(freshPipeName()));
    EXPECT_NE(server.address(), 0u);
    EXPECT_GT(server.externalSize(), 0);
    await(server.close());
    server.dispose();
    // The second dispose() must do nothing: the native reference was already given back by the
    // first.
    server.dispose();
    EXPECT_TRUE(server.isDisposed());
    EXPECT_EQ(messageOf([&] { server.send("x"); }), "Use of a disposed IpcServer");
    EXPECT_THROW(server.events(), NimbrelStateError);
    // There is no await here, so the error must be thrown by the call itself and not stored in the
    // returned task.
    EXPECT_THROW((void)server.close(), NimbrelStateError);
}

TEST(NimbrelBridge, HandleArgumentIsTheNativeAddress) {
    ensureNimbrelInitialized();
    IpcServer server = await(IpcServer::bind(freshPipeName()));
    nimbrel::wire::Bytes bytes;
    {
        // The writer is destroyed without commit(), which would have passed the reference on to
        // the library. The bytes are copied out first because they are needed after the scope
        // ends. Closing the server at the end still works, so the handle survives the abandoned
        // call.
        ArgumentWriter args;
        args.handle(server.handle());
        bytes = args.out().bytes();
        // Not committed: the reference taken for the call goes back.
    }
    nimbrel::wire::Writer expected;
    expected.u64(server.address());
    EXPECT_EQ(bytes, expected.bytes());
    await(server.close());
}

TEST(NimbrelBridge, StreamKeepsEventsUntilSomeoneListens) {
    NativeStream<quint32> stream([](nimbrel::wire::Reader &r) { return r.u32(); });
    auto post = [&](std::initializer_list<std::uint8_t> bytes) {
        std::vector<std::uint8_t> b(bytes);
        EXPECT_TRUE(NimbrelPortHub::post(stream.port(), b.data(), b.size()));
    };
    // The first byte is the outcome: 0 carries an item, here a little-endian u32, and 2 ends the
    // stream. These messages are thus 1, 2 and the end.
    post({0, 1, 0, 0, 0});
    post({0, 2, 0, 0, 0});
    post({2});
    drainEvents();
    EXPECT_TRUE(stream.isDone());

    QList<quint32> seen;
    bool done = false;
    stream.listen([&](quint32 id) { seen.append(id); }, {}, [&] { done = true; });
    // The kept items and the end are handed over inside listen(), with no event loop step in
    // between.
    EXPECT_EQ(seen, (QList<quint32>{1, 2}));
    EXPECT_TRUE(done);
    // The port closed with the end of the stream.
    std::uint8_t late[] = {0, 3, 0, 0, 0};
    EXPECT_FALSE(NimbrelPortHub::post(stream.port(), late, sizeof(late)));
}

// What the library posts on the hub's thread inside a batch is handed over
// when the batch ends, after what other threads posted before it, without a
// loop step; outside a batch every post waits for a later step.
TEST(NimbrelBridge, BatchedPostsArriveAtTheBatchsEndInPostingOrder) {
    NativeStream<quint32> stream([](nimbrel::wire::Reader &r) { return r.u32(); });
    QList<quint32> seen;
    stream.listen([&](quint32 id) { seen.append(id); });
    auto post = [&](std::uint8_t id) {
        std::vector<std::uint8_t> b{0, id, 0, 0, 0};
        EXPECT_TRUE(NimbrelPortHub::post(stream.port(), b.data(), b.size()));
    };
    // Joining the thread guarantees that 1 is queued before the batch opens, which fixes the
    // expected order.
    std::thread([&] { post(1); }).join();
    {
        NimbrelPortHub::Batch outer;
        post(2);
        {
            NimbrelPortHub::Batch inner;
            post(3);
        }
        // The inner batch has already ended here. Only the end of the outermost one hands the
        // posts over, so nesting cannot deliver early.
        EXPECT_TRUE(seen.isEmpty()); // nothing while the library call runs
    }
    EXPECT_EQ(seen, (QList<quint32>{1, 2, 3}));
    post(4);
    // Outside a batch, 4 stays queued even though it was posted on the hub's own thread; it
    // arrives with drainEvents().
    EXPECT_EQ(seen.size(), 3);
    drainEvents();
    EXPECT_EQ(seen, (QList<quint32>{1, 2, 3, 4}));
}

TEST(NimbrelBridge, StreamErrorsEndTheStream) {
    struct Case {
        std::vector<std::uint8_t> message;
        QString text;
    };
    // Outcomes 1 and 3 are followed by a text: a little-endian length of 2, then two characters.
    // The last case is a lone outcome byte, which must be reported by its value.
    const Case cases[] = {
        {{1, 2, 0, 0, 0, 'n', 'o'}, QStringLiteral("no")}, // error carrying a text
        {{3, 2, 0, 0, 0, 'x', 'y'}, QStringLiteral("xy")}, // native failure
        {{9}, QStringLiteral("unknown reply outcome 9")},  // unknown outcome
    };
    for (const auto &c : cases) {
        NativeStream<quint32> stream([](nimbrel::wire::Reader &r) { return r.u32(); });
        QString error;
        int ends = 0;
        stream.listen([](quint32) {},
                      [&](std::exception_ptr e) {
                          try {
                              // Rethrowing is the way to read an exception_ptr. The base class is
                              // caught because the cases may raise different error types; only the
                              // message is compared.
                              std::rethrow_exception(e);
                          } catch (const NimbrelException &ex) {
                              error = ex.message();
                          }
                      },
                      [&] { ++ends; });
        EXPECT_TRUE(NimbrelPortHub::post(stream.port(), c.message.data(), c.message.size()));
        drainEvents();
        EXPECT_EQ(error, c.text);
        // An error also ends the stream, so the end callback must run exactly once, without a
        // separate end message being posted.
        EXPECT_EQ(ends, 1);
    }
}
