/*
 * Follows a profile link from the desktop into the application. Registration writes the desktop
 * entry that brings links here; the parsing functions then decide what counts as a link and which
 * profile URL it carries, and LinkManager passes accepted URLs to a handler or keeps them until
 * there is one. The channel tests cover a link that arrives in a second process, which sends it
 * over a local socket to the one already running; the last test does so with two real processes.
 */
#include "tests/desktop/fake_tools.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include "tests/support/test_paths.h"
#include "veltrin/desktop/link_channel.h"
#include "veltrin/desktop/url_schemes.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QThread>
#include <atomic>
#include <thread>

namespace veltrin::test {
namespace {

// Shared by the expected entry; the order is the same as in the xdg-mime call checked below, and
// each type ends with a semicolon as desktop entries want lists written.
const QString kSchemesLine = "MimeType=x-scheme-handler/clash;x-scheme-handler/clashmeta;x-scheme-handler/veltrin;"
                             "x-scheme-handler/orbelith;x-scheme-handler/clashx;";

class UrlSchemesTest : public TempHomeTest {};

TEST_F(UrlSchemesTest, RegistersTheFiveSchemesThroughADesktopEntryAndXdgMime) {
    FakeTools tools(root() + "/tools");
    tools.add("xdg-mime");
    Protocol protocol;
    protocol.applicationsDir = root() + "/share/applications";
    // A path without spaces stays unquoted in the Exec line; the second registration below covers
    // the quoted form.
    protocol.executablePath = "/opt/orbelith/orbelith";
    protocol.iconsDir = root() + "/share/icons";
    protocol.iconSource = testPath(ORBELITH_BIN_DIR "/data/assets/images/orbelith.svg");
    await(protocol.registerSchemes());
    const QString entry = protocol.applicationsDir + "/orbelith.desktop";
    EXPECT_EQ(readFile(entry), "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Orbelith\n"
                               "Exec=/opt/orbelith/orbelith %u\n"
                               "Icon=orbelith\n"
                               "Terminal=false\n"
                               "NoDisplay=true\n" +
                                   kSchemesLine.toUtf8() + "\n");
    // One call makes the entry the default for all five types.
    EXPECT_EQ(tools.calls(), QStringList{"xdg-mime [default] [orbelith.desktop] [x-scheme-handler/clash] "
                                         "[x-scheme-handler/clashmeta] [x-scheme-handler/veltrin] "
                                         "[x-scheme-handler/orbelith] [x-scheme-handler/clashx]"});

    // The icon the entry names is the application's, installed beside it
    // in the icon theme the desktop reads.
    const QByteArray icon = readFile(protocol.iconSource);
    // Guards the comparison below: two empty reads would be equal too.
    ASSERT_TRUE(icon.contains("<svg"));
    EXPECT_EQ(readFile(protocol.iconsDir + "/hicolor/scalable/apps/orbelith.svg"), icon);

    // Registering again from another executable replaces the entry.
    protocol.executablePath = "/home/u/Orbelith 2/orbelith";
    await(protocol.registerSchemes());
    // The path has a space and needs quotes, while %u stays outside them so that the desktop still
    // replaces it with the link.
    EXPECT_TRUE(readFile(entry).contains("Exec=\"/home/u/Orbelith 2/orbelith\" %u\n"));
    EXPECT_EQ(tools.calls().size(), 2);
}

TEST_F(UrlSchemesTest, WithoutXdgMimeTheEntryIsStillWritten) {
    // No tool is added and no icon source is set, so the entry must not depend on either.
    FakeTools tools(root() + "/tools");
    Protocol protocol;
    protocol.applicationsDir = root() + "/share/applications";
    protocol.executablePath = "/opt/orbelith/orbelith";
    await(protocol.registerSchemes());
    EXPECT_TRUE(QFile::exists(protocol.applicationsDir + "/orbelith.desktop"));
}

// Parsing looks at the host install-config and the url parameter alone. Any scheme passes and the
// value need not be a URL, as "x" shows; callers do those checks. The value is percent-decoded and
// trimmed, and a blank one counts as missing.
TEST(DeepLinks, InstallConfigUrl) {
    const struct {
        const char *link;
        std::optional<QString> url;
    } cases[] = {
        {"clash://install-config?url=https%3A%2F%2Fexample.com%2Fsub%3Ftoken%3D1", "https://example.com/sub?token=1"},
        {"clashx://install-config?url=%20%20http%3A%2F%2Fa.example%20", "http://a.example"},
        {"anything://install-config?url=x", "x"},
        {"clash://install-config?url=%20%20", std::nullopt},
        {"clash://install-config", std::nullopt},
        {"clash://other?url=https%3A%2F%2Fexample.com", std::nullopt},
        {"clash://", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(installConfigUrl(QUrl(QString::fromLatin1(c.link))), c.url);
    }
}

TEST_F(UrlSchemesTest, LinkManagerHandsOnlyHttpProfileUrlsToTheHandlerAndKeepsEarlyOnes) {
    LinkManager manager;
    QStringList handled;
    // Arrives before there is a handler, as a link that starts the application would.
    manager.deliver(QUrl("orbelith://install-config?url=https%3A%2F%2Fearly.example%2Fa"));
    manager.initAppLinksListen([&](const QString &url) { handled.append(url); });
    // The kept link is handed over during the call that sets the handler, with no event loop in
    // between.
    EXPECT_EQ(handled, QStringList{"https://early.example/a"});

    // These four are dropped for different reasons: a local file, a scheme other than http or
    // https, a blank value, and a host that is not install-config.
    manager.deliver(QUrl("clash://install-config?url=file%3A%2F%2F%2Fetc%2Fpasswd"));
    manager.deliver(QUrl("clash://install-config?url=ftp%3A%2F%2Fftp.example%2Fa"));
    manager.deliver(QUrl("clash://install-config?url=%20"));
    manager.deliver(QUrl("clash://elsewhere?url=https%3A%2F%2Fx.example"));
    manager.deliver(QUrl("clashmeta://install-config?url=http%3A%2F%2Fb.example"));
    EXPECT_EQ(handled, (QStringList{"https://early.example/a", "http://b.example"}));

    // Replacing the handler replaces it; after destroy, links wait again.
    QStringList second;
    manager.initAppLinksListen([&](const QString &url) { second.append(url); });
    manager.deliver(QUrl("clash://install-config?url=https%3A%2F%2Fc.example"));
    manager.destroy();
    manager.deliver(QUrl("clash://install-config?url=https%3A%2F%2Fd.example"));
    // The link sent after destroy reached neither handler.
    EXPECT_EQ(second, QStringList{"https://c.example"});
    EXPECT_EQ(handled.size(), 2);
}

TEST(DeepLinks, ProfileUrlFromQrCodes) {
    // Codes are tried in order and the first usable one wins, trimmed. A proxy share link counts
    // as it stands, with no install-config around it.
    EXPECT_EQ(profileUrlFromQrCodes({std::nullopt, "plain words", "  vless://abc@host:443  "}),
              QString("vless://abc@host:443"));
    // An install link is judged by the URL inside it, so a local file is refused here too.
    EXPECT_EQ(profileUrlFromQrCodes({"clash://install-config?url=file%3A%2F%2F%2Fetc%2Fpasswd"}), std::nullopt);
    // The result is the inner URL, not the clash link that carried it.
    EXPECT_EQ(profileUrlFromQrCodes({"mailto:x@example.com", "clash://install-config?url=https%3A%2F%2Fq.example"}),
              QString("https://q.example"));
    // The outer scheme counts here, unlike in installConfigUrl: "other" is not one of the
    // registered schemes.
    EXPECT_EQ(profileUrlFromQrCodes({"other://install-config?url=https%3A%2F%2Fq.example"}), std::nullopt);
    EXPECT_EQ(profileUrlFromQrCodes({" https://sub.example/x "}), QString("https://sub.example/x"));
    EXPECT_EQ(profileUrlFromQrCodes({}), std::nullopt);
}

TEST(DeepLinks, LinkArgument) {
    EXPECT_EQ(linkArgument({"orbelith", "--restart-core"}), std::nullopt);
    EXPECT_EQ(linkArgument({"orbelith", "https://example.com"}), std::nullopt);
    // Options before the link are skipped. The scheme matches in any letter case, and QUrl gives
    // it back in lower case.
    EXPECT_EQ(linkArgument({"orbelith", "--x", "CLASH://install-config?url=a"}), QUrl("clash://install-config?url=a"));
    EXPECT_EQ(linkArgument({"clash://install-config?url=a"}), std::nullopt); // the program itself
    // A link of more than 9000 characters is too long to be accepted.
    EXPECT_EQ(linkArgument({"orbelith", "clash://install-config?url=" + QString(9000, 'a')}), std::nullopt);
}

// ------------------------------------------------------------ link channel

class LinkChannelTest : public TempHomeTest {
protected:
    QString socketPath() const { return root() + "/links"; }
    // Runs the blocking sender on its own thread while this loop serves.
    bool sendFromAnotherThread(const QUrl &link) {
        // -1 means the sender has not finished; 0 and 1 are its answer.
        std::atomic<int> result{-1};
        std::thread sender([&] { result = sendLinkToRunningInstance(socketPath(), link) ? 1 : 0; });
        // The server lives on this thread, so its event loop has to keep turning while the sender
        // blocks. Joining straight away would leave both waiting for each other until the sender
        // gave up.
        spinUntil([&] { return result >= 0; }, std::chrono::milliseconds(10000));
        sender.join();
        return result == 1;
    }
    // Sends bytes as they are, past the checks the real sender makes, and gives back whatever the
    // server answers.
    QByteArray rawExchange(const QByteArray &bytes) {
        std::atomic<bool> done{false};
        QByteArray answer;
        std::thread sender([&] {
            QLocalSocket socket;
            socket.connectToServer(socketPath());
            if (socket.waitForConnected(3000)) {
                socket.write(bytes);
                socket.waitForBytesWritten(3000);
                // Ends when the server closes the connection, or after four seconds without data.
                while (socket.waitForReadyRead(4000))
                    answer += socket.readAll();
            }
            done = true;
        });
        spinUntil([&] { return done.load(); }, std::chrono::milliseconds(10000));
        // The answer is a plain variable written on the other thread; joining first makes it fit
        // to read here.
        sender.join();
        return answer;
    }
};

TEST_F(LinkChannelTest, DeliversALinkAndRefusesWhatIsNotOne) {
    QList<QUrl> received;
    LinkChannelServer server([&](const QUrl &link) { received.append(link); });
    server.listen(socketPath());
    // Other users can neither read nor write the socket, and the group cannot read it.
    EXPECT_EQ(QFile::permissions(socketPath()) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);

    const QUrl link("clash://install-config?url=https%3A%2F%2Fexample.com%2Fsub");
    EXPECT_TRUE(sendFromAnotherThread(link));
    // The sender's success and the handler's call are separate events, so the delivery gets its
    // own wait.
    spinUntil([&] { return !received.isEmpty(); });
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received.first(), link);
    EXPECT_EQ(installConfigUrl(received.first()), QString("https://example.com/sub"));

    // Not a link of ours, and a message past the bound without a line end:
    // refused without an answer, nothing delivered.
    EXPECT_EQ(rawExchange("https://example.com\n"), QByteArray());
    // Ten bytes over the bound and no line end: a server that waited for the end of the line would
    // go on collecting.
    EXPECT_EQ(rawExchange(QByteArray(linkchannel::kMaxLinkBytes + 10, 'a')), QByteArray());
    EXPECT_EQ(received.size(), 1);
    // Can run on this thread, since no server here has to answer. The short limit keeps the
    // failure quick.
    EXPECT_FALSE(sendLinkToRunningInstance(root() + "/nobody-listens", link, std::chrono::milliseconds(500)));
}

// The desktop starts a second process with the link while the first runs:
// the second hands it over and exits, the first receives it.
TEST_F(LinkChannelTest, ASecondApplicationProcessHandsItsLinkToTheRunningOne) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(root() + "/runtime");
    // The XDG rules ask for a runtime directory that its owner alone can use, and Qt checks for
    // that.
    QFile::setPermissions(root() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Both processes get the same directories, so the second looks for the socket where the first
    // made it, and neither touches the real home.
    env.insert("HOME", root());
    env.insert("XDG_DATA_HOME", root() + "/xdg");
    env.insert("XDG_CONFIG_HOME", root() + "/config");
    env.insert("XDG_RUNTIME_DIR", root() + "/runtime");
    // Lets the application run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    const QString logs = root() + "/xdg/Orbelith/logs";
    const auto readLogs = [&] {
        QString text;
        // Reads every file in the directory, since two processes log there and either may have
        // written the wanted line.
        for (const QString &name : QDir(logs).entryList(QDir::Files)) {
            QFile file(logs + u'/' + name);
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    };
    const auto waitForLog = [&](const QString &wanted) {
        QElapsedTimer timer;
        timer.start();
        while (!readLogs().contains(wanted) && timer.elapsed() < 20000)
            QThread::msleep(50);
        // Looks once more after the loop, so a line that came in just at the time limit still
        // counts.
        return readLogs().contains(wanted);
    };

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"), {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // The second process must not start before the first is up, or it would find nobody to take
    // the link.
    ASSERT_TRUE(waitForLog("started\n")) << readLogs().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"),
                 {"clash://install-config?url=https%3A%2F%2Fprofiles.example%2Fsub%3Ftoken%3Dsecret"});
    ASSERT_TRUE(second.waitForFinished(20000));
    // Handing the link over is a normal end for the second process, not an error.
    EXPECT_EQ(second.exitCode(), 0);
    // The logged link stops before the query, which here carries a token.
    EXPECT_TRUE(waitForLog("app link received: clash://install-config\n")) << readLogs().toStdString();
    EXPECT_TRUE(readLogs().contains("handed the link to the running instance"));
    EXPECT_FALSE(readLogs().contains("secret")); // the link's query never reaches the log
    // Receiving a link must not end or crash the first process.
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    first.terminate();
    // Asks politely first and kills only if that fails. When an ASSERT above returns early,
    // QProcess's destructor kills the process instead.
    if (!first.waitForFinished(10000)) {
        first.kill();
        first.waitForFinished(5000);
    }
}

} // namespace
} // namespace veltrin::test
