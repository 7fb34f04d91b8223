/*
 * Tests the path from a crashing or stopping core process to what its launcher reports. The
 * scanner tests feed raw error output in chunks and check the decoded text, the crash headline and
 * the unfinished line kept between feeds. The launch tests start real processes, take the lease
 * that start yields, wait for a known process state and then await stop, comparing its signalled
 * and exited flags. That wait matters, because the flags depend on whether the process was still
 * running when stop was called.
 */
#include "tests/core/lifecycle_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

using namespace veltrin;
using namespace veltrin::test;
using namespace std::chrono_literals;

namespace {

// Feeds the chunks in order; gives the scanner.
CoreErrorOutputScanner scannedOutput(const std::vector<QByteArray> &chunks) {
    CoreErrorOutputScanner scanner;
    for (const QByteArray &chunk : chunks)
        scanner.feed(chunk);
    return scanner;
}

// Reads the process group from the kernel's stat line for the pid. Gives -1 when the file can't be
// opened, as for a process that is gone, or when the line is too short.
qint64 processGroupOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The command name may itself hold blanks and parentheses, so the split starts after the last
    // ")" and its blank. From "42 (a b) S 1 42 0" this leaves "S 1 42 0", where index 2 is the
    // group, 42.
    const QByteArray text = stat.readAll();
    // pid (comm) state ppid pgrp ...
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 2 ? fields.at(2).toLongLong() : -1;
}

} // namespace

TEST(CoreErrorOutputScanner, CrashHeadlines) {
    struct Case {
        const char *name;
        std::vector<QByteArray> chunks;
        // Empty when the chunks must not yield a headline.
        std::optional<QString> headline;
    };
    const QString arrow = QStringLiteral("panic: bad index → 3");
    const Case cases[] = {
        {"panic line with CR LF, stack after it",
         {"panic: boom\r\n", "goroutine 1 [running]:\nmain.main()\n"},
         "panic: boom"},
        {"no newline yet", {"panic: not yet"}, std::nullopt},
        {"newline in a later chunk", {"panic: la", "ter\n"}, "panic: later"},
        {"fatal error", {"fatal error: all goroutines are asleep\n"}, "fatal error: all goroutines are asleep"},
        {"signal", {"SIGSEGV: segmentation violation\n"}, "SIGSEGV: segmentation violation"},
        {"the last crash line wins", {"panic: first\n", "SIGABRT: abort\n"}, "SIGABRT: abort"},
        {"case matters", {"Panic: no\n", "sigsegv: no\n"}, std::nullopt},
        {"anchored at the line start", {"  panic: indented\n", "info panic: inside\n"}, std::nullopt},
        {"no blank after the colon", {"panic:x\n"}, std::nullopt},
        // "→" is three bytes; cut after its first and after its second.
        {"character split across reads", {"panic: bad index \xE2", "\x86", "\x92 3\n"}, arrow},
        {"bytes that are not UTF-8 drop only their chunk", {"panic: \xFF\xFE\n", "panic: kept\n"}, "panic: kept"},
    };
    // Each case gets a fresh scanner, so a headline or a partial character can't leak into the
    // next one.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scannedOutput(c.chunks).crashHeadline(), c.headline);
    }
}

// An incomplete character at the end of a chunk is held back: the first feed gives "ab" and keeps
// two bytes, which the next byte completes to the arrow. Invalid bytes cost the whole chunk, the
// valid x and y included, but decoding works again on the next feed.
TEST(CoreErrorOutputScanner, FeedGivesTheDecodedTextOrNothing) {
    CoreErrorOutputScanner scanner;
    EXPECT_EQ(scanner.feed("ab\xE2\x86"), std::optional<QString>(QStringLiteral("ab")));
    EXPECT_EQ(scanner.feed("\x92"), std::optional<QString>(QStringLiteral("→")));
    EXPECT_EQ(scanner.feed("x\xC0\xAFy"), std::nullopt); // an overlong form
    EXPECT_EQ(scanner.feed("z"), std::optional<QString>(QStringLiteral("z")));
}

TEST(CoreErrorOutputScanner, LongPartialLineKeepsItsFirst4096Characters) {
    CoreErrorOutputScanner scanner;
    // The input is 10000 characters, 7 of them the prefix. The pending line keeps 4096, the prefix
    // and 4089 x.
    scanner.feed("panic: " + QByteArray(10000 - 7, 'x'));
    EXPECT_EQ(scanner.pendingLine().size(), 4096);
    EXPECT_FALSE(scanner.crashHeadline());
    scanner.feed("tail\n");
    // The bound applies to what waits for a newline, not to the finished line: "tail" is still
    // appended, giving 4100 characters.
    EXPECT_EQ(scanner.crashHeadline(), QStringLiteral("panic: ") + QString(4096 - 7, u'x') + QStringLiteral("tail"));
    EXPECT_TRUE(scanner.pendingLine().isEmpty());
}

class DirectLaunchTest : public LifecycleTest {};

TEST_F(DirectLaunchTest, PipeNameIsTheOnlyArgumentAndNoShellReadsIt) {
    // `touch` as the core: it creates exactly one file, named by the whole
    // argument, blanks, quotes and shell syntax included.
    const QString dir = root() + QStringLiteral("/args");
    // touch creates files but no directories, so the parent must exist first.
    QDir().mkpath(dir);
    const QString name = dir + QStringLiteral("/pipe name; touch injected $(id) 'q'");
    DirectCoreLauncher launcher([] { return QStringLiteral("/usr/bin/touch"); });
    std::shared_ptr<CoreProcessLease> lease = await(launcher.start(name, QStringLiteral("0123")));
    EXPECT_EQ(lease->sessionId(), QStringLiteral("0123"));
    EXPECT_EQ(lease->owner(), CoreProcessOwner::direct);
    // Wait for touch to end by itself. A stop that came earlier could still find it running and
    // report signalled as true.
    ASSERT_TRUE(spinUntil([&] { return std::static_pointer_cast<DirectCoreLease>(lease)->hasExited(); }));
    EXPECT_EQ(await(lease->stop()), (CoreProcessStopResult{.signalled = false, .exited = true}));
    // Comparing the whole listing also catches a split argument: cut at its blanks, the name would
    // leave a file called "pipe" here.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{QFileInfo(name).fileName()});
}

TEST_F(DirectLaunchTest, RefusedExecutableFailsTheStart) {
    DirectCoreLauncher launcher([this] { return root() + QStringLiteral("/no-such-core"); });
    EXPECT_THROW(await(launcher.start(QStringLiteral("pipe"), QStringLiteral("id"))), CoreProcessStartError);
}

TEST_F(DirectLaunchTest, CoreRunsInItsOwnProcessGroup) {
    parts(R"({"connectDelayMs": 60000})");
    std::shared_ptr<CoreProcessLease> lease = await(launcher_->start(pipeName_, QStringLiteral("id")));
    // A process leads its own group exactly when the group id equals its pid. This also fails on
    // -1, so the core must still be running here.
    EXPECT_EQ(processGroupOf(lease->pid()), lease->pid());
    EXPECT_NE(processGroupOf(lease->pid()), processGroupOf(::getpid()));
    EXPECT_EQ(await(lease->stop()), (CoreProcessStopResult{.signalled = true, .exited = true}));
    EXPECT_FALSE(processAlive(lease->pid()));
}

TEST_F(DirectLaunchTest, ACoreThatIgnoresTheRequestToTerminateIsKilledByTheSameStop) {
    parts(R"({"ignoreTerm": true, "connectDelayMs": 60000})", {}, 300ms);
    std::shared_ptr<CoreProcessLease> lease = await(launcher_->start(pipeName_, QStringLiteral("id")));
    ASSERT_TRUE(spinUntil([&] { return processAlive(lease->pid()); }));
    // Until its handling is set, a request to terminate would end the process by default. The
    // flags would look the same, and the kill would go untested.
    QThread::msleep(100); // the stand-in sets its signal handling first

    // Two stops at once share one.
    QCoro::Task<CoreProcessStopResult> one = lease->stop();
    // Both calls are made before either is awaited, so the second arrives while the first is still
    // waiting for the process to end.
    QCoro::Task<CoreProcessStopResult> two = lease->stop();
    EXPECT_EQ(await(std::move(one)), (CoreProcessStopResult{.signalled = true, .exited = true}));
    EXPECT_EQ(await(std::move(two)), (CoreProcessStopResult{.signalled = true, .exited = true}));
    EXPECT_FALSE(processAlive(lease->pid()));

    // A confirmed stop is remembered.
    EXPECT_EQ(await(lease->stop()), (CoreProcessStopResult{.signalled = true, .exited = true}));
}
