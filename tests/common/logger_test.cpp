/*
 * Checks the log path from a message to a line on disk, and the parser that takes log text apart
 * again. Records go into the shared fileLogger(), which holds them until it is enabled, then
 * writes them in batches to a file named after the day of its clock. The fixture replaces that
 * clock and works in a temporary home, so rollover, the daily cap and pruning can be tested with
 * fixed dates. The remaining tests cover the attached sink, short error texts and the splitting of
 * payloads into tag and route.
 */
#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>

using namespace veltrin;
using veltrin::test::TempHomeTest;

namespace {

class FileLoggerTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        setToday(QDate(2025, 1, 11));
    }
    void setToday(QDate day) {
        // The clock decides the file name and what counts as old, while the stamp inside a line
        // comes from the record. That is why a line stamped 16-12-2025 is expected in the file of
        // 2025-01-11. Noon keeps the date well away from midnight.
        fileLogger().setClockForTesting([day] { return QDateTime(day, QTime(12, 0)); });
    }
    QString logsDir() const { return home() + QStringLiteral("/logs"); }
    QString logPath(const QString &name) const { return logsDir() + u'/' + name; }
    // Writes out what is pending before it returns, so a test can read the file on the next line.
    // The logger accepts further records afterwards, which several tests rely on.
    void flush() { fileLogger().dispose(); }
    static Log record(const QString &text, LogLevel level = LogLevel::info) {
        return Log{level, text, QStringLiteral("16-12-2025 03:45:12")};
    }
    QStringList lines(const QString &name) const {
        QString text = QString::fromUtf8(readFile(logPath(name)));
        // Without this the final newline would add an empty last entry and every count would be
        // one too high. Empty text still gives a list with one empty string, not an empty list.
        if (text.endsWith(u'\n'))
            text.chop(1);
        return text.split(u'\n');
    }
    void makeFile(const QString &name, qint64 size) const {
        QDir().mkpath(logsDir());
        QFile f(logPath(name));
        // A failed assertion leaves only this helper; the calling test carries on and fails at its
        // own checks.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'x'));
    }
};

TEST_F(FileLoggerTest, WritesTheLineFormatForEveryLevel) {
    fileLogger().enable();
    const std::pair<LogLevel, const char *> levels[] = {{LogLevel::debug, "DEBUG"},
                                                        {LogLevel::info, "INFO"},
                                                        {LogLevel::warning, "WARNING"},
                                                        {LogLevel::error, "ERROR"},
                                                        {LogLevel::silent, "SILENT"}};
    for (auto [level, name] : levels)
        fileLogger().write(record(QStringLiteral("[APP] started"), level));
    flush();
    const QStringList got = lines(QStringLiteral("Orbelith_2025-01-11.log"));
    ASSERT_EQ(got.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(got[i], QStringLiteral("[16-12-2025 03:45:12] [%1] [APP] started").arg(levels[i].second));
    const QFileInfo info(logPath(QStringLiteral("Orbelith_2025-01-11.log")));
    // The mask picks out three bits and expects none to be set: the group cannot read the log, and
    // others can neither read nor write it.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
}

TEST_F(FileLoggerTest, HoldsTheNewest2000RecordsUntilEnabled) {
    // The loop writes 0 to 2000, one record more than is held. The oldest, 0, is dropped, so the
    // file starts with 1 and ends with 2000.
    for (int i = 0; i < 2001; ++i)
        fileLogger().write(record(QString::number(i)));
    // Gives a write that was wrongly queued the chance to run, so that the check below means
    // something.
    test::drainEvents();
    EXPECT_FALSE(QFileInfo::exists(logsDir())) << "nothing is written before enable";
    fileLogger().enable();
    // There is no flush() here on purpose: enabling alone must lead to the held records being
    // written.
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo::exists(logPath(QStringLiteral("Orbelith_2025-01-11.log"))); }));
    const QStringList got = lines(QStringLiteral("Orbelith_2025-01-11.log"));
    ASSERT_EQ(got.size(), 2000);
    // The bracket and space in front make this an exact match of the message, so 11 or 21 would
    // not pass for 1.
    EXPECT_TRUE(got.first().endsWith(QStringLiteral("] 1")));
    EXPECT_TRUE(got.last().endsWith(QStringLiteral("] 2000")));
}

TEST_F(FileLoggerTest, ManyRecordsInOneTurnShareOneFlush) {
    fileLogger().enable();
    for (int i = 0; i < 100; ++i)
        fileLogger().write(record(QString::number(i)));
    // The count is taken as soon as the file appears. If each record had a write of its own, the
    // file could be seen with fewer than 100 lines.
    ASSERT_TRUE(test::spinUntil([&] { return QFileInfo::exists(logPath(QStringLiteral("Orbelith_2025-01-11.log"))); }));
    EXPECT_EQ(lines(QStringLiteral("Orbelith_2025-01-11.log")).size(), 100);
}

TEST_F(FileLoggerTest, RollsOverToTheNextFileWithRoom) {
    // This leaves 60 bytes below 10 MiB. The 60 letters of the message would fill them alone, so
    // with its prefix the line no longer fits.
    makeFile(QStringLiteral("Orbelith_2025-01-11.log"), 10485700);
    fileLogger().enable();
    fileLogger().write(record(QString(60, u'y'))); // a 100-byte line with its prefix
    flush();
    // The size is unchanged, so a batch that doesn't fit is not split: all of it goes to the next
    // file.
    EXPECT_EQ(QFileInfo(logPath(QStringLiteral("Orbelith_2025-01-11.log"))).size(), 10485700);
    EXPECT_TRUE(QFileInfo::exists(logPath(QStringLiteral("Orbelith_2025-01-11_1.log"))));

    // A later run appends to the first file with room for its batch.
    fileLogger().write(record(QString(60, u'w')));
    flush();
    EXPECT_EQ(lines(QStringLiteral("Orbelith_2025-01-11_1.log")).size(), 2);
    EXPECT_FALSE(QFileInfo::exists(logPath(QStringLiteral("Orbelith_2025-01-11_2.log"))));
}

TEST_F(FileLoggerTest, BatchLargerThanTheCapGoesWholeIntoTheFirstEmptyFile) {
    // Ten bytes are enough to rule this file out, because a batch above the cap fits in no file
    // that already has content. The empty file after it takes the batch whole, even though it then
    // exceeds the cap.
    makeFile(QStringLiteral("Orbelith_2025-01-11.log"), 10);
    makeFile(QStringLiteral("Orbelith_2025-01-11_1.log"), 0);
    fileLogger().enable();
    // The message alone is as long as the cap, and the prefix takes the line past it.
    fileLogger().write(record(QString(FileLogger::kSizeCap, u'z')));
    flush();
    EXPECT_EQ(QFileInfo(logPath(QStringLiteral("Orbelith_2025-01-11.log"))).size(), 10);
    EXPECT_GT(QFileInfo(logPath(QStringLiteral("Orbelith_2025-01-11_1.log"))).size(), FileLogger::kSizeCap);
}

// A flood (refused connections from any local account, a core logging
// every packet) cannot fill the disk: a day's files stop at the cap, with
// one warning line, and the next day writes again.
TEST_F(FileLoggerTest, ADaysFilesStopAtTheirCap) {
    // Repeats the logger's own limit of files for one day; if that limit changes, this number has
    // to change too.
    constexpr int kMaxFilesPerDay = 5;
    QDir().mkpath(logsDir());
    for (int i = 0; i < kMaxFilesPerDay; ++i) {
        QFile full(logPath(FileLogger::fileNameFor(QStringLiteral("2025-01-11"), i)));
        ASSERT_TRUE(full.open(QIODevice::WriteOnly));
        ASSERT_TRUE(full.resize(FileLogger::kSizeCap)); // sparse: no 50 MiB written
    }
    const QString last = logPath(FileLogger::fileNameFor(QStringLiteral("2025-01-11"), kMaxFilesPerDay - 1));
    fileLogger().enable();
    // Draining after each record makes three separate batches. A warning given per batch would
    // then show up three times in the check below.
    for (int batch = 0; batch < 3; ++batch) {
        fileLogger().write(record(QStringLiteral("flood %1").arg(batch)));
        test::drainEvents();
    }
    flush();
    const QStringList names = QDir(logsDir()).entryList(QDir::Files);
    EXPECT_EQ(names.size(), kMaxFilesPerDay) << names.join(u' ').toStdString();
    QFile tail(last);
    ASSERT_TRUE(tail.open(QIODevice::ReadOnly));
    // Skips the content the test put there, so only what the logger appended is read. The warning
    // itself lies beyond the cap, in the last file of the day.
    tail.seek(FileLogger::kSizeCap);
    const QStringList added = QString::fromUtf8(tail.readAll()).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(added.size(), 1) << added.join(u'|').toStdString();
    EXPECT_TRUE(added[0].contains(QStringLiteral("[WARNING] [APP] the log files of today are full")))
        << added[0].toStdString();

    // A new date alone lifts the stop, without a reset or another enable().
    setToday(QDate(2025, 1, 12));
    fileLogger().write(record(QStringLiteral("next day")));
    flush();
    EXPECT_EQ(lines(QStringLiteral("Orbelith_2025-01-12.log")),
              QStringList{QStringLiteral("[16-12-2025 03:45:12] [INFO] next day")});
}

TEST_F(FileLoggerTest, PrunesFilesOlderThanNineDaysOnTheFirstFlushOfADay) {
    // Today is 2025-01-11, so 01-01 is ten days old and goes, while 01-02 is exactly nine days old
    // and stays. A numbered file is judged by its date like a plain one.
    const QStringList old = {QStringLiteral("Orbelith_2025-01-01.log"), QStringLiteral("Orbelith_2025-01-01_3.log")};
    // Only the exact name pattern makes a file a candidate. The old dates with a lower-case first
    // letter, another extension or the impossible month 13 are all left in place, as is a log of
    // some other name.
    const QStringList kept = {QStringLiteral("Orbelith_2025-01-02.log"), QStringLiteral("Orbelith_2025-01-10_1.log"),
                              QStringLiteral("orbelith_2024-01-01.log"), QStringLiteral("Orbelith_2024-01-01.txt"),
                              QStringLiteral("Orbelith_2024-13-45.log"), QStringLiteral("notes.log")};
    for (const auto &name : old + kept)
        makeFile(name, 1);
    QDir().mkpath(logPath(QStringLiteral("Orbelith_2020-01-01.log"))); // a directory is never touched
    fileLogger().enable();
    fileLogger().write(record(QStringLiteral("first of the day")));
    flush();
    for (const auto &name : old)
        EXPECT_FALSE(QFileInfo::exists(logPath(name))) << name.toStdString();
    for (const auto &name : kept)
        EXPECT_TRUE(QFileInfo::exists(logPath(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(logPath(QStringLiteral("Orbelith_2020-01-01.log"))).isDir());
    EXPECT_EQ(lines(QStringLiteral("Orbelith_2025-01-11.log")),
              QStringList{QStringLiteral("[16-12-2025 03:45:12] [INFO] first of the day")});
}

TEST_F(FileLoggerTest, ANewDayStartsANewFile) {
    fileLogger().enable();
    fileLogger().write(record(QStringLiteral("before midnight")));
    flush();
    // The logger stays enabled across midnight, so the file name has to be worked out again for a
    // later write and not kept from the first one.
    setToday(QDate(2025, 1, 12));
    fileLogger().write(record(QStringLiteral("after midnight")));
    test::spinUntil([&] { return QFileInfo::exists(logPath(QStringLiteral("Orbelith_2025-01-12.log"))); });
    EXPECT_EQ(lines(QStringLiteral("Orbelith_2025-01-12.log")).size(), 1);
    EXPECT_EQ(lines(QStringLiteral("Orbelith_2025-01-11.log")).size(), 1);
}

TEST_F(FileLoggerTest, CommonPrintPrefixesAndStampsTheRecord) {
    // This also drops what SetUp configured, so the logger has to be enabled again before it
    // writes.
    fileLogger().resetForTesting(); // the real clock: commonPrint stamps the current local time
    fileLogger().enable();
    commonPrint().log(QStringLiteral("started"), LogLevel::warning);
    flush();
    const QString text = QString::fromUtf8(
        readFile(logPath(QStringLiteral("Orbelith_") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                         QStringLiteral(".log"))));
    // The expression must match the whole text, including the newline at its end, so this also
    // proves that the file holds a single line.
    EXPECT_THAT(
        text.toStdString(),
        ::testing::MatchesRegex(R"(\[[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}\] \[WARNING\] \[APP\] started
)"));
}

TEST_F(FileLoggerTest, AttachedSinkReceivesRecordsInsteadOfTheFile) {
    std::vector<Log> seen;
    commonPrint().setAttachedSink([&](const Log &log) { seen.push_back(log); });
    commonPrint().log(QStringLiteral("to the list"));
    // The sink refers to a local of this test and commonPrint() outlives it, so it has to be
    // detached before the test returns.
    commonPrint().setAttachedSink({});
    ASSERT_EQ(seen.size(), 1u);
    // The sink gets the text with its [APP] prefix already added, and info is the level when the
    // caller gives none.
    EXPECT_EQ(seen[0].payload, QStringLiteral("[APP] to the list"));
    EXPECT_EQ(seen[0].logLevel, LogLevel::info);
}

// The three calls cover the order of choice: an error that offers a compact text is shown by it
// and not by what(), a MessageException by its message, and a plain exception, here inside an
// exception_ptr, by what().
TEST(CompactError, UsesTheShortTextWhereThereIsOne) {
    struct HttpFailure : std::runtime_error, CompactErrorText {
        HttpFailure() : std::runtime_error("long text with details") {}
        QString compactText() const override { return QStringLiteral("ClientException(timeout, HTTP 504)"); }
    };
    EXPECT_EQ(compactError(HttpFailure()), QStringLiteral("ClientException(timeout, HTTP 504)"));
    EXPECT_EQ(compactError(MessageException(QStringLiteral("shown as is"))), QStringLiteral("shown as is"));
    EXPECT_EQ(compactError(std::make_exception_ptr(std::runtime_error("plain"))), QStringLiteral("plain"));
}

// One log text and the parts expected from it. An empty tag means that the text has none, and an
// empty route that no connection was recognised; within a route, an absent part is an empty
// string.
struct PayloadCase {
    const char *text;
    const char *tag;
    const char *payload;
    std::optional<std::array<const char *, 6>> route; // source, detail, destination, rule, outbound, error
};

class LogPayloadParse : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(LogPayloadParse, SplitsTagAndRoute) {
    const PayloadCase &c = GetParam();
    const LogPayload parsed = LogPayload::parse(QString::fromUtf8(c.text));
    EXPECT_EQ(parsed.tag, QString::fromUtf8(c.tag));
    EXPECT_EQ(parsed.payload, QString::fromUtf8(c.payload));
    // Stops the test on a mismatch, because the comparison below dereferences both routes.
    ASSERT_EQ(parsed.route.has_value(), c.route.has_value());
    if (c.route) {
        const auto &r = *c.route;
        EXPECT_EQ(*parsed.route, (LogRoute{QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                                           QString::fromUtf8(r[3]), QString::fromUtf8(r[4]), QString::fromUtf8(r[5])}));
    }
}

// The payload keeps everything after the tag, also when a route is found. The rule loses the word
// match but keeps "doesn't match any rule" whole, and in the dial form the outbound comes before
// the addresses. An error may run over several lines, while a line break after the outbound
// rejects the route. Text without a tag gets no route even if it contains an arrow.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogPayloadParse,
    ::testing::Values(
        PayloadCase{
            "[TCP] 127.0.0.1:50000(app.exe) --> 198.51.100.7:443 match IPCIDR(198.51.100.0/24) using Proxy", "TCP",
            "127.0.0.1:50000(app.exe) --> 198.51.100.7:443 match IPCIDR(198.51.100.0/24) using Proxy",
            std::array{"127.0.0.1:50000", "app.exe", "198.51.100.7:443", "IPCIDR(198.51.100.0/24)", "Proxy", ""}},
        PayloadCase{"[UDP] [::1]:5353 --> example.com:53 doesn't match any rule using DIRECT", "UDP",
                    "[::1]:5353 --> example.com:53 doesn't match any rule using DIRECT",
                    std::array{"[::1]:5353", "", "example.com:53", "doesn't match any rule", "DIRECT", ""}},
        PayloadCase{"[TCP] mihomo --> 1.1.1.1:443 using GLOBAL", "TCP", "mihomo --> 1.1.1.1:443 using GLOBAL",
                    std::array{"mihomo", "", "1.1.1.1:443", "", "GLOBAL", ""}},
        PayloadCase{
            "[TCP] dial Proxy (match Match/Proxy) 127.0.0.1:50001(app.exe) --> 198.51.100.7:443 error: connect failed",
            "TCP", "dial Proxy (match Match/Proxy) 127.0.0.1:50001(app.exe) --> 198.51.100.7:443 error: connect failed",
            std::array{"127.0.0.1:50001", "app.exe", "198.51.100.7:443", "Match/Proxy", "Proxy", "connect failed"}},
        PayloadCase{"[TCP] dial P 127.0.0.1:1 --> h:1 error: line one\nline two", "TCP",
                    "dial P 127.0.0.1:1 --> h:1 error: line one\nline two",
                    std::array{"127.0.0.1:1", "", "h:1", "", "P", "line one\nline two"}},
        PayloadCase{"[TCP] 127.0.0.1:1 --> h:1 using P\n", "TCP", "127.0.0.1:1 --> h:1 using P\n", std::nullopt},
        // Spaces are the Unicode spaces (no-break space, ideographic space,
        // byte-order mark) and the dot stops at every line break.
        PayloadCase{"[TCP] a\u00A0b:5 --> c:1 using P", "TCP", "a\u00A0b:5 --> c:1 using P", std::nullopt},
        PayloadCase{"[TCP] a\uFEFFb:5 --> c:1 using P", "TCP", "a\uFEFFb:5 --> c:1 using P", std::nullopt},
        PayloadCase{"[TCP] 1.2.3.4:5 --> c\u3000d:1 using P", "TCP", "1.2.3.4:5 --> c\u3000d:1 using P", std::nullopt},
        PayloadCase{"[TCP] 1.2.3.4:5 --> c:1 using P\rX", "TCP", "1.2.3.4:5 --> c:1 using P\rX", std::nullopt},
        PayloadCase{"[TCP] 1.2.3.4:5 --> c:1 using P\u2028X", "TCP", "1.2.3.4:5 --> c:1 using P\u2028X", std::nullopt},
        PayloadCase{"no tag here --> x using y", "", "no tag here --> x using y", std::nullopt},
        PayloadCase{"[Sniffer] something else entirely", "Sniffer", "something else entirely", std::nullopt}),
    [](const ::testing::TestParamInfo<PayloadCase> &info) { return "case" + std::to_string(info.index); });

} // namespace
