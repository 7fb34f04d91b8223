// The small worker tasks and the orphan-file sweep over real directories.
#include "tests/support/async.h"
#include "tests/support/json_text.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/records/record.h"
#include "veltrin/workers/worker_tasks.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

// Runs the worker tasks through test::await and checks that results and exceptions reach the
// caller unchanged. The decoding, encoding, file reading and log tests compare single answers. The
// sweep test lays out real files under the paths of appPath(), lists orphans with
// shakingProfileTask, then passes that same list to removeOrphanFiles, so the files have to
// survive the listing step.
class WorkerTasks : public test::TempHomeTest {
protected:
    // Parent folders come first because QFile::open does not create them. A failed ASSERT_TRUE
    // leaves only this helper, so the calling test carries on. The file is closed, and its bytes
    // written out, when f goes out of scope.
    void touch(const QString &path, const QByteArray &bytes = "x") {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(WorkerTasks, DecodeEncodeAndFailuresCrossUnchanged) {
    EXPECT_EQ(test::await(decodeJSONTask(R"({"a": [1]})", JsonKind::object)), veltrin::test::parse(R"({"a": [1]})"));
    // Well-formed JSON of the wrong kind gives JsonReadError, while malformed text gives the
    // parser's own parse_error.
    EXPECT_THROW(test::await(decodeJSONTask("[1, 2]", JsonKind::object)), JsonReadError);
    EXPECT_THROW(test::await(decodeJSONTask("{", JsonKind::any)), nlohmann::json::parse_error);
    // Answers from outside nest at most 512 levels.
    EXPECT_THROW(test::await(decodeJSONTask(std::string(100000, '[') + std::string(100000, ']'), JsonKind::any)),
                 nlohmann::json::parse_error);
    // Keys keep their source order: "b" stays ahead of "a".
    EXPECT_EQ(test::await(encodeJSONTask(veltrin::test::parse(R"({"b": 1, "a": [true, null]})"))),
              R"({"b":1,"a":[true,null]})");
    EXPECT_EQ(test::await(encodeYamlTask(Json{{"a", 1}})), "a: 1\n");
    EXPECT_EQ(test::await(clashConfigTask(veltrin::test::parse(R"({"rules": ["MATCH,DIRECT"]})"))).rules().size(), 1);
}

TEST_F(WorkerTasks, ReadTextFile) {
    EXPECT_EQ(test::await(readTextFileTask(root() + "/missing.js")), std::nullopt);
    // A directory is no file: nothing to read, not a read failure.
    ASSERT_TRUE(QDir(root()).mkpath("folder.js"));
    EXPECT_EQ(test::await(readTextFileTask(root() + "/folder.js")), std::nullopt);
    // An empty file yields an optional holding "", distinct from the nullopt of a missing file.
    EXPECT_EQ(test::await(readTextFileTask(writeFile("empty.js", ""))), std::optional<QString>(""));
    EXPECT_EQ(test::await(readTextFileTask(writeFile("s.js", "caf\xC3\xA9"))), std::optional<QString>("café"));
    // The bytes FF and FE never occur in UTF-8, so the read throws instead of returning altered
    // text.
    EXPECT_THROW(test::await(readTextFileTask(writeFile("bad.js", "\xFF\xFE"))), std::runtime_error);
}

TEST_F(WorkerTasks, EncodeLogsJoinsTextForms) {
    EXPECT_EQ(test::await(encodeLogsTask({})), "");
    const Log a{LogLevel::info, "one", "01-02-2025 10:00:00"};
    const Log b{LogLevel::error, "two", "01-02-2025 10:00:01"};
    // The newline only separates entries; none follows the last.
    EXPECT_EQ(test::await(encodeLogsTask({a, b})),
              "Log(logLevel: LogLevel.info, payload: one, dateTime: 01-02-2025 10:00:00)\n"
              "Log(logLevel: LogLevel.error, payload: two, dateTime: 01-02-2025 10:00:01)");
}

TEST_F(WorkerTasks, SweepReportsOrphansAndDeletesNothing) {
    const AppPath &paths = appPath();
    touch(paths.profilesPath() + "/12.yaml");
    touch(paths.profilesPath() + "/13.yaml");
    touch(paths.profilesPath() + "/notes.txt");
    touch(paths.getProvidersRootPath() + "/12/proxies/a");
    touch(paths.getProvidersRootPath() + "/13/rules/b");
    touch(paths.providerCacheRootPath() + "/rules/keep.yaml");
    touch(paths.providerCacheRootPath() + "/rules/drop.yaml");
    // Id 99 is not kept, yet the link is absent from the expected list below: links are not
    // reported.
    QFile::link(paths.profilesPath() + "/13.yaml", paths.profilesPath() + "/99.yaml");
    // No scripts directory: contributes nothing. The ids were read well
    // after these files were made.
    const ShakeInput input{{12}, {"keep"}, {}, QDateTime::currentDateTime().addSecs(5)};
    const QStringList found = test::await(shakingProfileTask(input));
    // The comparison is order-sensitive: profiles, then providers, then cache. Folder 13 appears
    // as one entry, not file by file.
    EXPECT_EQ(found,
              (QStringList{paths.profilesPath() + "/13.yaml", paths.profilesPath() + "/notes.txt",
                           paths.getProvidersRootPath() + "/13", paths.providerCacheRootPath() + "/rules/drop.yaml"}));
    EXPECT_TRUE(QFile::exists(paths.profilesPath() + "/13.yaml"));

    // A file made after the ids were read is neither reported nor deleted.
    const ShakeInput later{{12}, {"keep"}, {}, QDateTime::currentDateTime()};
    touch(paths.profilesPath() + "/14.yaml");
    EXPECT_FALSE(shakeOrphanFiles(later, ShakeDirs::fromAppPath()).contains(paths.profilesPath() + "/14.yaml"));
    // A file spared for its age is left out of the returned list too, so empty does not mean
    // everything was deleted.
    EXPECT_TRUE(removeOrphanFiles({paths.profilesPath() + "/14.yaml"}, later.idsTakenAt).isEmpty());
    EXPECT_TRUE(QFile::exists(paths.profilesPath() + "/14.yaml"));

    // This cutoff lies five seconds ahead, so the files made above count as older and can go.
    EXPECT_TRUE(removeOrphanFiles(found, input.idsTakenAt).isEmpty());
    EXPECT_FALSE(QFile::exists(paths.profilesPath() + "/13.yaml"));
    EXPECT_FALSE(QFileInfo::exists(paths.getProvidersRootPath() + "/13"));
    EXPECT_TRUE(QFile::exists(paths.profilesPath() + "/12.yaml"));
    EXPECT_TRUE(QFile::exists(paths.providerCacheRootPath() + "/rules/keep.yaml"));
}

} // namespace
