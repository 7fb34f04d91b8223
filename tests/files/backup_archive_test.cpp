// The backup archive: writing and reading back, version checks, and the
// refusal of hostile archives without writing outside the staging directory.
#include "backup_fixture.h"
#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/database/database.h"
#include "veltrin/files/backup_archive.h"
#include "zip_crafter.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/stat.h>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class BackupArchiveTest : public BackupDirectoriesTest {
protected:
    // Every call overwrites the same download.zip, so a path returned earlier then names the newer
    // archive. filesOutsideStaging() leaves out this one name.
    QString writeZip(const QList<CraftedEntry> &entries) const {
        const QString path = work_ + QStringLiteral("/download.zip");
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(craftZip(entries));
        return path;
    }

    // The default is the smallest settings file the reader accepts as current.
    static CraftedEntry config(const QByteArray &json = R"({"version":1})") {
        return CraftedEntry::file("config.json", json);
    }

    // A fresh store at `path` (created at version 23 on its first statement).
    static void makeSnapshot(const QString &path, const QString &extraSql = {}) {
        Database db(path);
        // The insert creates the store and leaves exactly one script in it, which is the count the
        // tests expect back. `extraSql` runs after it on the same connection.
        await(db.run([extraSql](DbConnection &c) {
            c.execute(QStringLiteral("INSERT INTO scripts (label, last_update_time) VALUES ('s', 0)"));
            if (!extraSql.isEmpty())
                c.execute(extraSql);
            return 0;
        }));
        // Waited for, because callers go on to read or pack the file's bytes.
        await(db.close());
    }

    // Counts scripts through the snapshot's own connection: enough to see
    // that the tables were read from the staged file.
    static BackupRestoreSteps countingSteps(int *legacyCalls = nullptr) {
        // Replaces the two conversions that readBackupArchive is handed. The table reader sets
        // `includesTables`, the legacy one clears it and marks the map, so a test can tell from
        // the result which of them ran. `legacyCalls`, when given, must outlive the read.
        BackupRestoreSteps steps;
        steps.readTables = [](Database &db) -> QCoro::Task<MigrationData> {
            QCoro::Task<qint64> counting = db.run([](DbConnection &c) {
                return std::get<qint64>(
                    c.query(QStringLiteral("SELECT COUNT(*) AS n FROM scripts")).rows.first().first());
            });
            const qint64 n = co_await counting;
            // Only the number of scripts carries meaning; the ids 1 to n and the label are filler.
            QList<Script> scripts;
            for (qint64 i = 0; i < n; ++i)
                scripts.append(Script({.id = i + 1, .label = QStringLiteral("s"), .lastUpdateTime = DateTime()}));
            co_return MigrationData({.scripts = scripts, .includesTables = true});
        };
        steps.convertLegacy = [legacyCalls](Json map, QString dir) -> QCoro::Task<MigrationData> {
            if (legacyCalls)
                ++*legacyCalls;
            Json marked = map;
            // Records the directory the conversion was given, so the test can compare it with the
            // staging directory.
            marked["legacyFrom"] = dir.toStdString();
            co_return MigrationData({.configMap = marked, .includesTables = false});
        };
        return steps;
    }

    MigrationData read(const QString &archive, BackupRestoreSteps steps = countingSteps()) const {
        return await(readBackupArchive(archive, staging_, steps));
    }

    // Gives the failure kind, or nullopt when `f` returns normally. Any other exception type
    // passes through, so it cannot be mistaken for a refusal.
    template <typename F> static std::optional<BackupFailure> failureOf(F &&f) {
        try {
            f();
        } catch (const BackupException &e) {
            return e.failure();
        }
        return std::nullopt;
    }

    // Every file below root() outside the staging directory, relative.
    QStringList filesOutsideStaging() const {
        QStringList out;
        // Hidden and System are included so that dot files and dangling links are listed as well.
        QDirIterator it(root(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            // The slash after the staging path matters: without it a sibling directory whose name
            // merely begins the same way would count as inside.
            if (!path.startsWith(staging_ + '/') && path != work_ + QStringLiteral("/download.zip") &&
                !path.startsWith(home()))
                out.append(QDir(root()).relativeFilePath(path));
        }
        return out;
    }
};

TEST_F(BackupArchiveTest, WritesAndReadsBackSettingsSnapshotAndFiles) {
    const QString snapshot = work_ + QStringLiteral("/snapshot.sqlite");
    makeSnapshot(snapshot);
    // Profile 1 and script 2 exist, while profile 9 in the list below is never written: a listed
    // file that is absent is left out of the archive and does not fail the backup.
    writeFile(QStringLiteral("home/profiles/1.yaml"), "mixed-port: 7890\n");
    writeFile(QStringLiteral("home/scripts/2.js"), "const main = (c) => c;");
    const QString homeDir = root() + QStringLiteral("/home");
    const QString archive = work_ + QStringLiteral("/backup.zip");
    // Nested and empty objects are included, since the map has to come back equal, not merely
    // similar.
    Json map = {{"version", 1}, {"appSetting", {{"locale", "fr"}}}, {"proxyChains", Json::object()}};
    await(backupTask({archive,
                      map,
                      snapshot,
                      {BackupEntries::profile(1), BackupEntries::script(2), BackupEntries::profile(9)},
                      homeDir}));

    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &st), 0);
    // The mask drops the file type bits. What remains must be read and write for the owner and
    // nothing for anybody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const MigrationData data = await(readBackupArchive(archive, staging_, countingSteps()));
    EXPECT_EQ(data.configMap(), map);
    EXPECT_TRUE(data.includesTables());
    EXPECT_EQ(data.scripts().size(), 1);
    EXPECT_EQ(readFile(staging_ + QStringLiteral("/profiles/1.yaml")), "mixed-port: 7890\n");
    EXPECT_EQ(readFile(staging_ + QStringLiteral("/scripts/2.js")), "const main = (c) => c;");
    EXPECT_FALSE(QFileInfo::exists(staging_ + QStringLiteral("/profiles/9.yaml")));
}

TEST_F(BackupArchiveTest, MissingSnapshotFailsTheWriter) {
    // Called directly, without a task, so the exception arrives straight in the macro; its type is
    // left open.
    EXPECT_ANY_THROW(writeBackupArchive(work_ + QStringLiteral("/b.zip"), Json::object(),
                                        work_ + QStringLiteral("/none.sqlite"), {}, home()));
}

TEST_F(BackupArchiveTest, SettingsVersionsDecideTheRoad) {
    // Settings alone: the map, no tables.
    MigrationData only = read(writeZip({config()}));
    EXPECT_EQ(*only.configMap(), Json({{"version", 1}}));
    EXPECT_FALSE(only.includesTables());
    EXPECT_TRUE(only.scripts().isEmpty());

    // No version, null or 0: the earlier layout's conversion, over the staging directory.
    for (const QByteArray &json :
         {QByteArray(R"({"a":1})"), QByteArray(R"({"version":null})"), QByteArray(R"({"version":0})")}) {
        // A fresh counter for each layout, so exactly one conversion per read is checked.
        int calls = 0;
        const MigrationData legacy = read(writeZip({config(json)}), countingSteps(&calls));
        EXPECT_EQ(calls, 1) << json.constData();
        EXPECT_EQ((*legacy.configMap())["legacyFrom"], staging_.toStdString());
    }

    // Only a whole number above the current version counts as newer; a string, a fraction, a
    // non-object and cut-off JSON are damage. 1e999 is beyond the range of a double, so it is
    // refused even under a key other than `version`.
    const struct {
        QByteArray json;
        BackupFailure failure;
    } refused[] = {
        {R"({"version":2})", BackupFailure::newerVersion}, {R"({"version":"1"})", BackupFailure::invalid},
        {R"({"version":1.5})", BackupFailure::invalid},    {R"([1,2])", BackupFailure::invalid},
        {R"({"version":)", BackupFailure::invalid},        {R"({"a":1e999})", BackupFailure::invalid},
        {R"({"version":-1e999})", BackupFailure::invalid},
    };
    for (const auto &c : refused) {
        const QString archive = writeZip({config(c.json)});
        EXPECT_EQ(failureOf([&] { read(archive); }), c.failure) << c.json.constData();
    }
}

TEST_F(BackupArchiveTest, SnapshotHeaderAndSchemaAreChecked) {
    const QString snapshot = work_ + QStringLiteral("/snapshot.sqlite");
    makeSnapshot(snapshot);
    QFile f(snapshot);
    f.open(QIODevice::ReadOnly);
    const QByteArray good = f.readAll();
    f.close();

    QByteArray newer = good;
    // SQLite keeps the user version big-endian in bytes 60 to 63 of the header, so byte 63 is its
    // lowest byte, and setting it to 24 raises the store from version 23 to 24.
    newer[63] = char(24);
    QByteArray older = good;
    // Writes the current version, 23, which makes this the accepted counterpart of the case above.
    older[63] = char(23);
    EXPECT_EQ(failureOf([&] {
                  // 63 bytes end just before the last byte of the version, so there is no complete
                  // version to read.
                  read(writeZip({config(), CraftedEntry::file("database.sqlite", good.left(63))}));
              }),
              BackupFailure::invalid);
    EXPECT_EQ(failureOf([&] {
                  read(writeZip({config(), CraftedEntry::file("database.sqlite", newer)}));
              }),
              BackupFailure::newerVersion);
    EXPECT_EQ(read(writeZip({config(), CraftedEntry::file("database.sqlite", older)})).scripts().size(), 1);

    // Files that are no database are damaged archives, whatever their
    // bytes 60 to 63 say.
    QByteArray noise(good.size(), '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 37 + 11) & 0xff);
    // This is the highest byte of the version field, so `afterMagic` claims a huge version. Judged
    // by that number alone it would be newerVersion; the expected answer is invalid.
    noise[60] = char(0x7f);
    // Three degrees of damage: only the 16-byte SQLite signature is kept, then the whole 100-byte
    // header with noise behind it, then a real file cut one byte short of a full header.
    QByteArray afterMagic = good.left(16) + noise.mid(16);
    QByteArray afterHeader = good.left(100) + noise.mid(100);
    for (const QByteArray &file : {afterMagic, afterHeader, good.left(99)}) {
        EXPECT_EQ(failureOf([&] {
                      read(writeZip({config(), CraftedEntry::file("database.sqlite", file)}));
                  }),
                  BackupFailure::invalid)
            << file.size();
    }
}

TEST_F(BackupArchiveTest, SnapshotWithATriggerIsRefusedBeforeItRuns) {
    const QString snapshot = work_ + QStringLiteral("/snapshot.sqlite");
    makeSnapshot(snapshot);
    {
        // A plain connection, as an attacker would: the trigger would write a
        // file if it ever ran.
        Database plain(snapshot);
        await(plain.close());
    }
    // Opened through SQLite's C interface, so the trigger goes into the schema without passing
    // through Database.
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(snapshot).constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TRIGGER t AFTER INSERT ON scripts BEGIN DELETE FROM scripts; END;", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    // Closed before the file is read back, so the bytes packed into the archive include the
    // trigger.
    sqlite3_close(raw);
    QFile f(snapshot);
    f.open(QIODevice::ReadOnly);
    const QString archive = writeZip({config(), CraftedEntry::file("database.sqlite", f.readAll())});
    // failureOf() would not do here, because the test looks at the message, which must name the
    // unknown schema, and accepts any standard exception that carries it.
    try {
        read(archive);
        FAIL() << "a snapshot with a trigger was read";
    } catch (const std::exception &e) {
        EXPECT_NE(QString::fromUtf8(e.what()).indexOf(QStringLiteral("Unknown database schema")), -1) << e.what();
    }
}

TEST_F(BackupArchiveTest, NotAnArchiveIsInvalid) {
    // Written under the name filesOutsideStaging() leaves out, but with plain text in place of a
    // zip.
    const QString path = writeFile(QStringLiteral("work/download.zip"), "just some text\n");
    EXPECT_EQ(failureOf([&] { read(path); }), BackupFailure::invalid);
}

TEST_F(BackupArchiveTest, HostileArchivesAreRefusedAndWriteNothingOutside) {
    auto symlink = CraftedEntry::file("link", "/etc/passwd");
    // The upper 16 bits of a zip entry's external attributes hold the Unix mode; 0120777 is a
    // symbolic link with full permissions, and the entry's content is its target.
    symlink.externalAttributes = 0120777u << 16;
    auto bzip2 = CraftedEntry::file("profiles/1.yaml", "x");
    bzip2.method = 12;
    bzip2.raw = QByteArray("BZh9");
    auto badCrc = CraftedEntry::file("profiles/1.yaml", "abcdef");
    // Stored, not deflated, so the data itself is readable and only the checksum disagrees.
    badCrc.method = 0;
    badCrc.declaredCrc = 0x12345678;
    auto alteredStored = CraftedEntry::file("profiles/1.yaml", "abcdef");
    alteredStored.method = 0;
    // The same length as "abcdef", so the size check passes and only the checksum can reveal the
    // change.
    alteredStored.raw = QByteArray("abcdeX");
    auto encrypted = CraftedEntry::file("profiles/1.yaml", "abc");
    // Bit 0 of a zip entry's flags marks it as encrypted.
    encrypted.flags = 1;
    // Declares 1,000 bytes, inflates to 8 MiB of zeros.
    auto bomb = CraftedEntry::file("profiles/bomb.yaml", {});
    // 8 << 20 is 8,388,608 zeros, which deflate to very little, so the archive itself stays small.
    bomb.raw = rawDeflateZeros(8 << 20);
    bomb.declaredSize = 1000;
    bomb.declaredCrc = 0;
    auto overLimit = CraftedEntry::file("profiles/big.yaml", {});
    overLimit.raw = rawDeflateZeros(1);
    // Declares one byte more than an entry may have while the data unpacks to a single zero, so
    // the limit is tested without producing 256 MiB.
    overLimit.declaredSize = quint32(maxBackupEntryBytes + 1);
    auto garbage = CraftedEntry::file("profiles/1.yaml", "abcdef");
    garbage.raw = QByteArray("\xff\xfe\xfd\xfc not deflate", 17);
    auto shortData = CraftedEntry::file("profiles/1.yaml", "abcdef");
    // Six bytes come out where 100 are declared.
    shortData.declaredSize = 100;

    // Nearly every case pairs a readable config.json with the entries under test, so the refusal
    // comes from those. The long names aim at two different limits: 300 characters exceed the
    // usual 255 for one name, while twenty folders of 250 keep each name legal but make a path of
    // 20 * 251 + 1 = 5,021 characters.
    const struct {
        const char *what;
        QList<CraftedEntry> entries;
    } cases[] = {
        {"parent segment", {config(), CraftedEntry::file("../evil", "x")}},
        {"nested climb", {config(), CraftedEntry::file("profiles/../../evil", "x")}},
        {"absolute", {config(), CraftedEntry::file("/tmp/evil", "x")}},
        {"drive letter", {config(), CraftedEntry::file("C:evil", "x")}},
        {"backslash climb", {config(), CraftedEntry::file("..\\evil", "x")}},
        {"backslash separator", {config(), CraftedEntry::file("profiles\\1.yaml", "x")}},
        {"symbolic link", {config(), symlink}},
        {"duplicate name", {config(), CraftedEntry::file("a.txt", "1"), CraftedEntry::file("a.txt", "2")}},
        {"duplicate after normalising",
         {config(), CraftedEntry::file("a.txt", "1"), CraftedEntry::file("./a.txt", "2")}},
        {"bzip2 method", {config(), bzip2}},
        {"declared CRC wrong", {config(), badCrc}},
        {"stored bytes altered", {config(), alteredStored}},
        {"encrypted", {config(), encrypted}},
        {"inflates past its declared size", {config(), bomb}},
        {"declares over 256 MiB", {config(), overLimit}},
        {"unpacks to less than declared", {config(), shortData}},
        {"damaged deflate data", {config(), garbage}},
        {"NUL in the name", {config(), CraftedEntry::file(QByteArray("a\0b", 3), "x")}},
        // Names the file system would refuse in its own words.
        {"a file, then a folder of its name",
         {config(), CraftedEntry::file("profiles", "x"), CraftedEntry::file("profiles/1.yaml", "y")}},
        {"a folder, then a file of its name",
         {config(), CraftedEntry::file("profiles/1.yaml", "y"), CraftedEntry::file("profiles", "x")}},
        {"config.json a folder", {CraftedEntry::file("config.json/x", R"({"version":1})")}},
        {"a 300-character name", {config(), CraftedEntry::file("profiles/" + QByteArray(300, 'a') + ".yaml", "x")}},
        {"a path longer than the system takes",
         {config(), CraftedEntry::file((QByteArray(250, 'b') + '/').repeated(20) + "x", "x")}},
        {"an older backup whose scripts folder is a file", {config("{}"), CraftedEntry::file("scripts", "x")}},
    };
    for (const auto &c : cases) {
        // Cleared for each case, so a file left by one cannot collide with the next or be measured
        // as its bomb file.
        QDir(staging_).removeRecursively();
        const QString archive = writeZip(c.entries);
        // Only BackupException is caught, so a bare file system or zlib error that escapes the
        // reader fails the test.
        try {
            read(archive);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const BackupException &e) {
            EXPECT_EQ(e.failure(), BackupFailure::invalid) << c.what;
            EXPECT_FALSE(e.detail().isEmpty()) << c.what;
        }
        // Checked after every case, since a refusal that comes too late could already have written
        // something.
        EXPECT_EQ(filesOutsideStaging(), QStringList()) << c.what;
        // An entry that lies about its size never puts more than it declared on the disk.
        const QFileInfo bombFile(staging_ + QStringLiteral("/profiles/bomb.yaml"));
        // A partly written file may remain after the refusal, but it may hold no more than the
        // 1,000 bytes declared; a missing file counts as 0.
        EXPECT_LE(bombFile.exists() ? bombFile.size() : 0, 1000) << c.what;
    }
}

TEST_F(BackupArchiveTest, DirectoryEntriesAreSkipped) {
    // The trailing slash makes this a directory entry. It comes before config.json, so the reader
    // has to pass over it to find the settings.
    auto dir = CraftedEntry::file("profiles/", {});
    dir.method = 0;
    const MigrationData data = read(writeZip({dir, config()}));
    EXPECT_FALSE(data.includesTables());
    EXPECT_TRUE(QFileInfo(staging_ + QStringLiteral("/config.json")).isFile());
}

TEST_F(BackupArchiveTest, BudgetCoversAllEntriesTogether) {
    const QByteArray kb(1024, 'a');
    const QString archive =
        writeZip({CraftedEntry::file("a", kb), CraftedEntry::file("b", kb), CraftedEntry::file("c", kb)});
    // Three entries of 1 KiB: within an entry limit of 1 KiB, but the third
    // passes a 2.5 KiB budget.
    EXPECT_EQ(failureOf([&] { extractBackupArchive(archive, staging_, {.entryBytes = 1024, .totalBytes = 2560}); }),
              BackupFailure::invalid);
    EXPECT_FALSE(QFileInfo::exists(staging_ + QStringLiteral("/c")));
    QDir(staging_).removeRecursively();
    // The budget equals the sum exactly, 3 * 1,024 = 3,072, which shows that the limit itself is
    // still allowed.
    EXPECT_NO_THROW(extractBackupArchive(archive, staging_, {.entryBytes = 1024, .totalBytes = 3072}));
    // Three entries against a limit of two. The sizes are not set here, so their defaults apply
    // and only the count can be the cause.
    EXPECT_EQ(failureOf([&] { extractBackupArchive(archive, staging_, {.entries = 2}); }), BackupFailure::invalid);
}

TEST_F(BackupArchiveTest, ExceptionTextNamesTheFailure) {
    // The text names the failure kind only; the detail "x" does not appear in it.
    EXPECT_EQ(BackupException(BackupFailure::invalid, QStringLiteral("x")).toString(), "BackupException(invalid)");
    EXPECT_EQ(BackupException(BackupFailure::newerVersion).toString(), "BackupException(newerVersion)");
    EXPECT_EQ(BackupEntries::resolve(QStringLiteral("/h"), QStringLiteral("providers/rules/a.yaml")),
              "/h/providers/rules/a.yaml");
}

} // namespace
