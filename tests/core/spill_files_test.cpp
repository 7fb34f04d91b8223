// Spill files in <home>/responses: location check, reading in a worker,
// conversion, deletion.
#include "core_fixture.h"
#include "veltrin/core/spill_files.h"

#include "tests/support/json_text.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/core/core_method.h"

#include <QFileInfo>

using namespace veltrin;
using namespace veltrin::test;

namespace {

// Gives each test a spill directory inside a temporary home. spill() writes a file there and
// pointer() builds the short answer that names it, which are the two halves the core would
// produce.
class SpillFilesTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // Made up front because a test may put something other than a written file there, such as
        // a link, which needs the directory to exist.
        QDir().mkpath(dir());
    }
    QString dir() const { return home() + QStringLiteral("/responses"); }
    // The relative prefix must lead to the same place as dir(), or the files would count as lying
    // outside the spill directory.
    QString spill(const QString &name, const QByteArray &bytes) const {
        return writeFile(QStringLiteral("home/responses/") + name, bytes);
    }
    // Only the id and the file are set, so any result found later was read from the file.
    static CoreMethodResponse pointer(const QString &path) {
        CoreMethodResponse r;
        r.id = QStringLiteral("4");
        r.file = path;
        return r;
    }
};

// None of these files exists: the decision rests on the path alone. The path is normalised first,
// so "//./a.json" still counts as directly inside, while "/../a.json" resolves to the home
// directory and is refused. Relative and empty paths are refused as well.
TEST_F(SpillFilesTest, OnlyFilesDirectlyInTheDirectoryAreSpilled) {
    EXPECT_TRUE(isSpilledPath(dir() + QStringLiteral("/a.json")));
    EXPECT_TRUE(isSpilledPath(dir() + QStringLiteral("//./a.json")));
    EXPECT_FALSE(isSpilledPath(dir() + QStringLiteral("/sub/a.json")));
    EXPECT_FALSE(isSpilledPath(dir() + QStringLiteral("/../a.json")));
    EXPECT_FALSE(isSpilledPath(home() + QStringLiteral("/a.json")));
    EXPECT_FALSE(isSpilledPath(QStringLiteral("responses/a.json")));
    EXPECT_FALSE(isSpilledPath(QString()));
}

// The caller gets the file's result as if it had come in the answer itself, and the file is gone
// by the time the answer arrives.
TEST_F(SpillFilesTest, AnswerIsReadAndTheFileDeleted) {
    const QString path = spill(QStringLiteral("a.json"), R"({"id":"4","result":{"k":[1,2.5,"é",null,true]}})");
    CoreMethodResponse r = await(resolveSpilledResponse(pointer(path), CoreMethod::getConfig));
    EXPECT_FALSE(r.error);
    EXPECT_EQ(r.result, Json({{"k", {1, 2.5, "é", nullptr, true}}}));
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(SpillFilesTest, ConnectionsAreConvertedInTheWorker) {
    // The template's %1 is the connection id. It is filled in before the item is put into the
    // outer text, which has a %1 of its own.
    const char *item =
        R"({"id":"%1","start":"2024-01-01T00:00:00Z","metadata":{},"chains":[],"rule":"r","rulePayload":""})";
    const QString path =
        spill(QStringLiteral("c.json"), QStringLiteral(R"({"id":"4","result":{"connections":[%1,"skip",%2]}})")
                                            .arg(QString::fromLatin1(item).arg("a"), QString::fromLatin1(item).arg("b"))
                                            .toUtf8());
    // The method passed along selects the conversion; the file's text does not name it.
    CoreMethodResponse r = await(resolveSpilledResponse(pointer(path), CoreMethod::getConnections));
    auto list = convertedResult<CoreMethod::getConnections>(r.converted);
    ASSERT_TRUE(list);
    // The string "skip" is no connection object and is left out without failing the list, so three
    // entries give two connections.
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ((*list)[1].id(), "b");

    // An answer with an error keeps its raw result and is not converted.
    const QString failed = spill(QStringLiteral("e.json"),
                                 R"({"id":"4","result":{"connections":[]},"error":{"code":"busy","message":"m"}})");
    // The error and the raw result both survive, so a caller can still look at what came with the
    // failure.
    CoreMethodResponse e = await(resolveSpilledResponse(pointer(failed), CoreMethod::getConnections));
    ASSERT_TRUE(e.error);
    EXPECT_EQ(e.error->code, "busy");
    EXPECT_FALSE(e.converted);
    EXPECT_EQ(e.result, Json({{"connections", Json::array()}}));

    // Any non-null "error" member keeps the result raw, even one that is no
    // error object: {"result":{"connections":[]},"error":"oops"} keeps its
    // result. The pipe's answers decide the same way.
    const QString odd =
        spill(QStringLiteral("o.json"), QStringLiteral(R"({"id":"4","result":{"connections":[%1]},"error":"oops"})")
                                            .arg(QString::fromLatin1(item).arg("c"))
                                            .toUtf8());
    CoreMethodResponse o = await(resolveSpilledResponse(pointer(odd), CoreMethod::getConnections));
    // The text "oops" cannot be read as an error object, so no error is reported, yet its presence
    // alone stops the conversion.
    EXPECT_FALSE(o.error);
    EXPECT_FALSE(o.converted);
    ASSERT_TRUE(o.result.is_object());
    EXPECT_EQ(o.result["connections"].size(), 1u);
    // The same decision without a file: the answer is parsed directly and then handed to the
    // conversion step.
    const CoreMethodResponse piped = withConvertedResult(
        CoreMethod::getConnections,
        CoreMethodResponse::fromJson(veltrin::test::parse(R"({"result":{"connections":[]},"error":"oops"})")));
    EXPECT_FALSE(piped.converted);
    EXPECT_EQ(piped.result, Json({{"connections", Json::array()}}));
    // A null "error" is no error: converted.
    const CoreMethodResponse plain = withConvertedResult(
        CoreMethod::getConnections,
        CoreMethodResponse::fromJson(veltrin::test::parse(R"({"result":{"connections":[]},"error":null})")));
    EXPECT_TRUE(plain.converted);

    // Without a list the conversion gives an empty list.
    const QString none = spill(QStringLiteral("n.json"), R"({"id":"4","result":{"other":1}})");
    // (The answer holds what the pointer points into: kept while it is read.)
    const CoreMethodResponse resolved = await(resolveSpilledResponse(pointer(none), CoreMethod::getConnections));
    auto empty = convertedResult<CoreMethod::getConnections>(resolved.converted);
    // A pointer to an empty list differs from a null pointer: the conversion did run and found no
    // connections.
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isEmpty());
}

// The rows fail at different stages: a root that is no object, text that is no JSON, a byte that
// is not valid UTF-8, and an id of the wrong type. Each comes back as an error answer, not an
// exception, and the file is deleted even though it could not be used.
TEST_F(SpillFilesTest, BadFilesAnswerWithASpillErrorAndAreDeleted) {
    struct Case {
        const char *name;
        QByteArray bytes;
    } cases[] = {{"list.json", "[]"},
                 {"text.json", "not json"},
                 {"utf.json", "{\"result\":\"\xff\"}"},
                 {"id.json", R"({"id":5})"}};
    for (const auto &c : cases) {
        const QString path = spill(QLatin1String(c.name), c.bytes);
        CoreMethodResponse r = await(resolveSpilledResponse(pointer(path), CoreMethod::getConfig));
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(r.error->code, "spill_error");
        // The id comes from the pointer, since these files supply no usable one. Without it the
        // error could not be matched to its request.
        EXPECT_EQ(r.id, std::optional<QString>(QStringLiteral("4")));
        EXPECT_FALSE(QFileInfo::exists(path)) << c.name;
    }
    // A file that is already gone takes the same route, and the message names it.
    CoreMethodResponse missing =
        await(resolveSpilledResponse(pointer(dir() + QStringLiteral("/gone.json")), CoreMethod::getConfig));
    ASSERT_TRUE(missing.error);
    EXPECT_TRUE(missing.error->message.contains(QStringLiteral("gone.json")));
}

// A spilled answer is refused exactly when the same text on the pipe is:
// nesting is bounded alike (the file's parser would take twice as deep).
TEST_F(SpillFilesTest, NestingIsBoundedAsOnThePipe) {
    for (const int levels : {kJsonDepthLimit, kJsonDepthLimit + 1}) {
        // The outer object is one level, so levels - 1 brackets bring the depth to exactly the
        // wanted number. A limit of 10 would mean nine brackets accepted and ten refused.
        const QByteArray text =
            QByteArray(R"({"id":"4","result":)") + QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + '}';
        bool pipeTakes = true;
        try {
            (void)decodeCoreFrame(text.constData(), std::size_t(text.size()));
        } catch (const CoreFormatError &) {
            pipeTakes = false;
        }
        bool fileTakes = true;
        // The file reader is called directly because resolveSpilledResponse would turn the
        // exception into an error answer.
        try {
            (void)readSpilledResponseFile(spill(QStringLiteral("deep.json"), text), CoreMethod::getConfig);
        } catch (const CoreFormatError &) {
            fileTakes = false;
        }
        // This fixes where the boundary lies. The comparison after it would also hold if both
        // readers refused everything.
        EXPECT_EQ(pipeTakes, levels <= kJsonDepthLimit) << levels;
        EXPECT_EQ(fileTakes, pipeTakes) << levels;
    }
}

// Each entry point refuses in its own way: the response gets an error, readSpilledText throws, and
// the discard does nothing. In all three the file stays, so a path named by the core cannot delete
// something outside the directory.
TEST_F(SpillFilesTest, FilesOutsideAreRefusedAndLeftAlone) {
    const QString nested = writeFile(QStringLiteral("home/responses/sub/x.json"), "{}");
    CoreMethodResponse r = await(resolveSpilledResponse(pointer(nested), CoreMethod::getConfig));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->message, QStringLiteral("Core answered with a file outside its spill directory: ") + nested);
    EXPECT_TRUE(QFileInfo::exists(nested));

    const QString outside = writeFile(QStringLiteral("elsewhere.yaml"), "secret");
    auto error = coreErrorOf([&] { await(readSpilledText(outside)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("Core wrote a file outside its spill directory: ") + outside);
    discardSpilledFile(Json(outside.toStdString()));
    EXPECT_TRUE(QFileInfo::exists(outside));
}

// The link sits directly in the directory, so its location alone would not rule it out. It is
// refused and removed, while the file it points to stays.
TEST_F(SpillFilesTest, ALinkInTheDirectoryIsNotFollowed) {
    const QString target = writeFile(QStringLiteral("target.json"), R"({"result":1})");
    const QString link = dir() + QStringLiteral("/link.json");
    ASSERT_TRUE(QFile::link(target, link));
    CoreMethodResponse r = await(resolveSpilledResponse(pointer(link), CoreMethod::getConfig));
    ASSERT_TRUE(r.error);
    // QFileInfo::exists follows links and is also false for a dangling one, so this proves the
    // link is gone only together with the next check that the target remains.
    EXPECT_FALSE(QFileInfo::exists(link));
    EXPECT_TRUE(QFileInfo::exists(target));
}

// Reading consumes the file. A second read of the same path fails with a file system error, so the
// caller must keep the text from the first.
TEST_F(SpillFilesTest, SpilledTextIsReadOnce) {
    const QString path = spill(QStringLiteral("p.yaml"), "mode: rule\nname: é\n");
    EXPECT_EQ(await(readSpilledText(path)), QStringLiteral("mode: rule\nname: é\n"));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_THROW(await(readSpilledText(path)), FileSystemException);
}

TEST_F(SpillFilesTest, DiscardRemovesTheFileAndASpilledTextResult) {
    const QString file = spill(QStringLiteral("f.json"), "{}");
    const QString text = spill(QStringLiteral("t.yaml"), "x");
    // One response can own two files: the one holding the answer, and a text file whose path is
    // the answer's result. Discarding must remove both, or the second would be left behind.
    CoreMethodResponse r;
    r.file = file;
    r.result = text.toStdString();
    discardSpilledResponse(r);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_FALSE(QFileInfo::exists(text));
    discardSpilledFile(Json(42)); // ignored
}

} // namespace
