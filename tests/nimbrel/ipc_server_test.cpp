// The pipe server against a real client process.
#include "nimbrel/wire/socket_path.h"
#include "nimbrel_fixture.h"
#include "tests/support/test_paths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

const QString kClient = veltrin::test::testPath(ORBELITH_BIN_DIR "/nimbrel_ipc_test_client");

class IpcServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureNimbrelInitialized();
        name_ = freshPipeName();
        server_.emplace(await(IpcServer::bind(name_)));
        stream_ = server_->events();
    }

    void TearDown() override {
        if (server_ && !server_->isDisposed())
            await(server_->close());
        for (auto *p : processes_) {
            p->kill();
            p->waitForFinished(3000);
            delete p;
        }
    }

    QProcess *start(const QString &mode) {
        auto *p = new QProcess;
        processes_.push_back(p);
        p->start(kClient, {mode, name_});
        EXPECT_TRUE(p->waitForStarted(5000));
        return p;
    }

    void listen() {
        stream_->listen([this](const IpcEvent &e) { events_.append(e); }, [this](std::exception_ptr) { ++errors_; },
                        [this] { ended_ = true; });
    }

    static bool finished(QProcess *p) {
        return spinUntil([p] { return p->state() == QProcess::NotRunning; }, std::chrono::milliseconds(10000));
    }

    bool waitForEvents(int count) {
        return spinUntil([&] { return events_.size() >= count; }, std::chrono::milliseconds(10000));
    }

    QString name_;
    std::optional<IpcServer> server_;
    std::shared_ptr<NativeStream<IpcEvent>> stream_;
    QList<IpcEvent> events_;
    int errors_ = 0;
    bool ended_ = false;
    std::vector<QProcess *> processes_;
};

} // namespace

TEST_F(IpcServerTest, SocketLivesOwnerOnlyInAPrivateDirectory) {
    std::string path = nimbrel::socketPathForPipeName(name_.toStdString());
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    std::string dir = path.substr(0, path.rfind('/'));
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    await(server_->close());
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(path)));
}

TEST_F(IpcServerTest, ExchangesFramesWithAClientProcessAndReportsItsPid) {
    QProcess *client = start(QStringLiteral("echo"));
    ASSERT_TRUE(client->waitForReadyRead(5000));
    // Listening only now: what happened before was kept.
    listen();
    ASSERT_TRUE(waitForEvents(2));
    EXPECT_EQ(events_[0].kind, IpcEventKind::connected);
    EXPECT_EQ(events_[0].pid, static_cast<quint32>(client->processId()));
    EXPECT_EQ(events_[1], (IpcEvent{IpcEventKind::message, std::nullopt, QByteArray("hello"), std::nullopt}));

    // Several messages, one of them large, each arrives whole and in order.
    QByteArray big(300000, 'z');
    server_->send(QByteArray("{\"id\":\"1\"}"));
    server_->send(big);
    server_->send(QByteArray());
    ASSERT_TRUE(waitForEvents(5));
    EXPECT_EQ(events_[2].data, QByteArray("echo:{\"id\":\"1\"}"));
    EXPECT_EQ(events_[3].data, QByteArray("echo:") + big);
    EXPECT_EQ(events_[4].data, QByteArray("echo:"));

    // An orderly goodbye is a disconnect without a reason.
    server_->send(QByteArray("quit"));
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_EQ(events_[5], (IpcEvent{IpcEventKind::disconnected, std::nullopt, {}, std::nullopt}));
    EXPECT_TRUE(finished(client));
    EXPECT_EQ(client->exitCode(), 0);

    // Sending with nobody connected raises the library's text.
    EXPECT_EQ(messageOf([&] { server_->send("x"); }), "no client is connected");

    await(server_->close());
    EXPECT_TRUE(spinUntil([&] { return ended_; }));
    EXPECT_EQ(errors_, 0);
}

// Sends go out from the caller's thread while nothing is queued and through
// the pipe thread once the client stops reading; either way every frame
// arrives whole, and in the order sent, also a small one sent while a large
// one is only partly written.
TEST_F(IpcServerTest, FramesKeepTheirOrderWhenTheClientFallsBehind) {
    listen();
    QProcess *client = start(QStringLiteral("hold"));
    ASSERT_TRUE(waitForEvents(2));

    // Several times what a socket holds: the first large frame is cut.
    const QByteArray large(4 << 20, 'L');
    const QList<QByteArray> sent = {"a", large, "b", QByteArray(3 << 20, 'M'), "c", "d"};
    for (const QByteArray &m : sent)
        server_->send(m);
    client->write("go\n");
    ASSERT_TRUE(waitForEvents(2 + int(sent.size())));

    // Caught up: each send goes out at once again, and still in order.
    QList<QByteArray> expected = sent;
    for (int i = 0; i < 50; ++i) {
        const QByteArray m = i % 10 == 9 ? QByteArray(512 << 10, char('0' + i / 10)) : QByteArray::number(i);
        expected.append(m);
        server_->send(m);
    }
    ASSERT_TRUE(waitForEvents(2 + int(expected.size())));
    ASSERT_EQ(events_.size(), 2 + expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const IpcEvent &e = events_[2 + i];
        EXPECT_EQ(e.kind, IpcEventKind::message) << i;
        EXPECT_TRUE(e.data == QByteArray("echo:") + expected[i])
            << "frame " << i << " of " << e.data.size() << " bytes";
    }
}

// The client read on the caller's thread from the middle of a conversation
// on: what the pipe thread read before stays first, large frames that take
// several reads arrive whole and in order, and the end of the client (here
// in the middle of a frame) is seen by the caller, which stops watching.
TEST_F(IpcServerTest, TheCallerCanTakeOverReadingTheClient) {
    listen();
    QProcess *client = start(QStringLiteral("echo"));
    ASSERT_TRUE(waitForEvents(2)); // connected, hello: read by the pipe thread
    server_->send(QByteArray("before"));

    std::unique_ptr<QSocketNotifier> notifier;
    int pumps = 0;
    const auto watch = [&](int fd) {
        notifier.reset();
        if (fd < 0)
            return;
        notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [&] {
            ++pumps;
            if (server_->pump() < 0)
                notifier.release()->deleteLater();
        });
    };
    const int fd = server_->readOnCaller();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(server_->readOnCaller(), fd); // once is enough; again changes nothing
    watch(fd);

    const QList<QByteArray> sent = {"a", QByteArray(300000, 'z'), "b", QByteArray(2 << 20, 'y'), QByteArray()};
    for (const QByteArray &m : sent)
        server_->send(m);
    ASSERT_TRUE(waitForEvents(3 + int(sent.size())));
    EXPECT_EQ(events_[2].data, QByteArray("echo:before"));
    for (int i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(events_[3 + i].kind, IpcEventKind::message) << i;
        EXPECT_TRUE(events_[3 + i].data == QByteArray("echo:") + sent[i]) << "frame " << i;
    }
    EXPECT_GT(pumps, 0);

    server_->send(QByteArray("crash"));
    ASSERT_TRUE(waitForEvents(4 + int(sent.size())));
    const IpcEvent &gone = events_.last();
    EXPECT_EQ(gone.kind, IpcEventKind::disconnected);
    EXPECT_EQ(gone.message, QStringLiteral("connection closed in the middle of a message"));
    EXPECT_TRUE(spinUntil([&] { return !notifier; }));
    EXPECT_EQ(server_->pump(), -1);
    finished(client);

    // The next client is read on the caller's thread from the start.
    const int before = int(events_.size());
    start(QStringLiteral("echo"));
    ASSERT_TRUE(waitForEvents(before + 1));
    EXPECT_EQ(events_[before].kind, IpcEventKind::connected);
    watch(server_->readOnCaller());
    ASSERT_TRUE(waitForEvents(before + 2));
    EXPECT_EQ(events_[before + 1].data, QByteArray("hello"));
    server_->send(QByteArray("quit"));
    ASSERT_TRUE(waitForEvents(before + 3));
    EXPECT_EQ(events_[before + 2], (IpcEvent{IpcEventKind::disconnected, std::nullopt, {}, std::nullopt}));
    EXPECT_EQ(errors_, 0);
}

TEST_F(IpcServerTest, AbnormalDisconnectCarriesAReason) {
    listen();
    QProcess *client = start(QStringLiteral("echo"));
    ASSERT_TRUE(waitForEvents(2));
    server_->send(QByteArray("crash"));
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events_[2].kind, IpcEventKind::disconnected);
    EXPECT_EQ(events_[2].message, QStringLiteral("connection closed in the middle of a message"));
    finished(client);
}

TEST_F(IpcServerTest, SecondClientIsTurnedAwayWhileOneIsConnectedAndAcceptedAfter) {
    listen();
    QProcess *first = start(QStringLiteral("echo"));
    ASSERT_TRUE(waitForEvents(2));

    QProcess *second = start(QStringLiteral("probe"));
    ASSERT_TRUE(finished(second));
    EXPECT_EQ(second->exitCode(), 3) << second->readAllStandardOutput().toStdString();
    drainEvents();
    EXPECT_EQ(events_.size(), 2); // no event for the refused client

    // The first client is unaffected.
    server_->send(QByteArray("ping"));
    ASSERT_TRUE(waitForEvents(3));
    EXPECT_EQ(events_[2].data, QByteArray("echo:ping"));

    server_->send(QByteArray("quit"));
    ASSERT_TRUE(waitForEvents(4));
    EXPECT_EQ(events_[3].kind, IpcEventKind::disconnected);
    finished(first);

    // With the first one gone, a new client is served.
    QProcess *third = start(QStringLiteral("echo"));
    ASSERT_TRUE(waitForEvents(6));
    EXPECT_EQ(events_[4].kind, IpcEventKind::connected);
    EXPECT_EQ(events_[4].pid, static_cast<quint32>(third->processId()));
    EXPECT_EQ(events_[5].data, QByteArray("hello"));
}

TEST_F(IpcServerTest, BindFailuresRaiseTheLibraryText) {
    for (const QString &bad :
         {QStringLiteral("relative/name"), QStringLiteral("\\\\.\\pipe\\../escape"), QStringLiteral("\\\\.\\pipe\\")}) {
        QString text = messageOf([&] { await(IpcServer::bind(bad)); });
        EXPECT_TRUE(text.startsWith(QStringLiteral("invalid pipe"))) << text.toStdString();
    }
}

TEST_F(IpcServerTest, CloseEndsTheStreamAndASecondListenerGetsAnError) {
    auto second = server_->events();
    QString error;
    second->listen([](const IpcEvent &) {},
                   [&](std::exception_ptr e) {
                       try {
                           std::rethrow_exception(e);
                       } catch (const NimbrelException &ex) {
                           error = ex.message();
                       }
                   });
    EXPECT_TRUE(spinUntil([&] { return !error.isEmpty(); }));
    EXPECT_EQ(error, "this server's events already have a listener");

    listen();
    await(server_->close());
    EXPECT_TRUE(spinUntil([&] { return ended_; }));
    EXPECT_TRUE(events_.isEmpty());
}

// Without a runtime directory the pipe lies below the user's own cache
// folder, never under a fixed name in the shared /tmp that another account
// could take first (and so keep the core from ever reaching the pipe).
namespace {

TEST(IpcServerPlaceTest, WithoutARuntimeDirectoryThePipeLiesInTheUsersCache) {
    ensureNimbrelInitialized();
    QTemporaryDir home;
    const QByteArray saved[] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("XDG_CACHE_HOME"), qgetenv("HOME")};
    const bool had[] = {qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"), qEnvironmentVariableIsSet("XDG_CACHE_HOME")};
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CACHE_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));

    const QString name = freshPipeName();
    IpcServer server = await(IpcServer::bind(name));
    const QString dir = home.path() + QStringLiteral("/.cache/orbelith-pipes");
    EXPECT_TRUE(QFileInfo(dir + u'/' + name.section(u'\\', -1)).exists());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(dir).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    await(server.close());

    if (had[0])
        qputenv("XDG_RUNTIME_DIR", saved[0]);
    if (had[1])
        qputenv("XDG_CACHE_HOME", saved[1]);
    qputenv("HOME", saved[2]);
}

} // namespace
