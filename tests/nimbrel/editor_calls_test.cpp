// The editor's calls through the real library: ropes, uploads, open errors
// and the whole-document computations.
#include "nimbrel_fixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace veltrin;
using namespace veltrin::test;

namespace {

class NimbrelEditorCalls : public ::testing::Test {
protected:
    void SetUp() override { ensureNimbrelInitialized(); }

    // Awaits an open that should fail and gives back the kind of its EditorOpenError, with the
    // text in message if asked for. Other exceptions pass through to the test. A rope that opens
    // after all is disposed before the failure is recorded.
    static EditorOpenErrorKind openErrorOf(QCoro::Task<RopeBridge> task, QString *message = nullptr) {
        try {
            RopeBridge rope = await(std::move(task));
            rope.dispose();
        } catch (const EditorOpenError &e) {
            if (message)
                *message = e.message();
            return e.kind();
        }
        ADD_FAILURE() << "no EditorOpenError";
        // Some callers expect unreadable, so this value alone could look like success; the failure
        // recorded above is what fails the test.
        return EditorOpenErrorKind::unreadable;
    }
};

TEST_F(NimbrelEditorCalls, EmptyRopeAndEditsInScalarOffsets) {
    RopeBridge rope = RopeBridge::create(QString());
    EXPECT_EQ(rope.lenChars(), 0u);
    EXPECT_EQ(rope.lenLines(), 1u);
    EXPECT_EQ(rope.line(0), QString());
    EXPECT_EQ(rope.lineToChar(0), 0u);
    EXPECT_EQ(rope.charToLine(0), 0u);

    rope.insert(0, QStringLiteral("a\U0001F600b\r\nc"));
    EXPECT_EQ(rope.getText(), QStringLiteral("a\U0001F600b\nc"));
    EXPECT_EQ(rope.lenChars(), 5u);
    EXPECT_EQ(rope.slice(1, 2), QStringLiteral("\U0001F600"));
    EXPECT_EQ(rope.lineToChar(1), 4u);
    EXPECT_EQ(rope.cachedLinesRange(0, 2), QStringList({QStringLiteral("a\U0001F600b"), QStringLiteral("c")}));

    RopeBridge snapshot = rope.snapshot();
    rope.remove(1, 2);
    EXPECT_EQ(rope.getText(), QStringLiteral("ab\nc"));
    EXPECT_EQ(snapshot.getText(), QStringLiteral("a\U0001F600b\nc"));
    EXPECT_FALSE(rope.sameText(snapshot, 0, 0, QString()));
    // Compares as if 0 characters at offset 1 were replaced by the emoji, which turns ab back into
    // the snapshot's text.
    EXPECT_TRUE(rope.sameText(snapshot, 1, 0, QStringLiteral("\U0001F600")));
    EXPECT_EQ(await(snapshot.utf8Bytes()), QStringLiteral("a\U0001F600b\nc").toUtf8());
    rope.dispose();
    snapshot.dispose();
    EXPECT_THROW(rope.lenChars(), NimbrelStateError);
}

TEST_F(NimbrelEditorCalls, BytesAndUploadsAreValidatedAsAWhole) {
    RopeBridge small = await(RopeBridge::fromUtf8(QByteArray("x: 1\ny: 2")));
    EXPECT_EQ(small.lenLines(), 2u);
    small.dispose();
    EXPECT_EQ(openErrorOf(RopeBridge::fromUtf8(QByteArray("a\xff"))), EditorOpenErrorKind::notUtf8);

    // A chunk boundary inside a three-byte character.
    QByteArray text = QByteArray(10, 'a') + QByteArray("\xe4\xb8\xad");
    // 13 bytes are declared. The first push carries the ten letters and one byte of the character,
    // the second its other two, and the finished rope counts 11 characters.
    RopeUpload upload = RopeUpload::create(static_cast<quint64>(text.size()));
    await(upload.push(text.left(11)));
    await(upload.push(text.mid(11)));
    RopeBridge rope = await(upload.finish());
    upload.dispose();
    EXPECT_EQ(rope.lenChars(), 11u);
    rope.dispose();

    // Neither push fails, though the bracket cannot continue the 0xC3 before it: the text is
    // judged at finish, which names the byte where the broken sequence starts, 0.
    RopeUpload bad = RopeUpload::create(2);
    await(bad.push(QByteArray("\xc3")));
    await(bad.push(QByteArray("(")));
    QString message;
    EXPECT_EQ(openErrorOf(bad.finish(), &message), EditorOpenErrorKind::notUtf8);
    EXPECT_TRUE(message.contains(QStringLiteral("offset 0"))) << message.toStdString();
    bad.dispose();

    // The declared size is a limit: two bytes into an upload of one fail at the push, and a size
    // of 2^40 fails already at create.
    RopeUpload overfull = RopeUpload::create(1);
    EXPECT_THROW(await(overfull.push(QByteArray("ab"))), NimbrelFailure);
    overfull.dispose();
    EXPECT_THROW(RopeUpload::create(1ull << 40), NimbrelFailure);
}

TEST_F(NimbrelEditorCalls, OpenFileErrorsByKind) {
    QTemporaryDir dir;
    const QString good = dir.filePath(QStringLiteral("good.yaml"));
    const QString bad = dir.filePath(QStringLiteral("bad.yaml"));
    const QString large = dir.filePath(QStringLiteral("large.yaml"));
    {
        // The inner block ends the lives of the three QFile objects, which closes them and flushes
        // what was written before openFile reads it.
        QFile f(good);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a:\r\n  b: 1\n");
        QFile g(bad);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("a: \xc3\x28\n");
        QFile h(large);
        ASSERT_TRUE(h.open(QIODevice::WriteOnly));
        ASSERT_TRUE(h.resize(64ll * 1024 * 1024 + 1));
    }
    RopeBridge rope = await(RopeBridge::openFile(good));
    EXPECT_EQ(rope.getText(), QStringLiteral("a:\n  b: 1\n"));
    rope.dispose();

    QString message;
    EXPECT_EQ(openErrorOf(RopeBridge::openFile(dir.filePath(QStringLiteral("missing"))), &message),
              EditorOpenErrorKind::notFound);
    EXPECT_EQ(openErrorOf(RopeBridge::openFile(bad), &message), EditorOpenErrorKind::notUtf8);
    // a, the colon and the space take bytes 0 to 2, so the broken sequence starts at 3.
    EXPECT_TRUE(message.contains(QStringLiteral("offset 3"))) << message.toStdString();
    EXPECT_EQ(openErrorOf(RopeBridge::openFile(dir.path())), EditorOpenErrorKind::unreadable);
    EXPECT_EQ(openErrorOf(RopeBridge::openFile(large), &message), EditorOpenErrorKind::unreadable);
    EXPECT_TRUE(message.contains(QStringLiteral("at most 67108864 bytes"))) << message.toStdString();
}

TEST_F(NimbrelEditorCalls, FoldsGuidesBracketsAndWords) {
    // The opening bracket is at offset 8 and its partner at 17. Folds include their last line, 2,
    // while the guides end at 3, the line after it.
    RopeBridge rope = RopeBridge::create(QStringLiteral("a:\n  b: [1,\n    2]\nc: x\n"));
    QList<NimbrelFoldRange> folds = await(foldsComputeAll(rope, 2));
    EXPECT_EQ(folds, (QList<NimbrelFoldRange>{{0, 2}, {1, 2}}));
    EXPECT_EQ(guidesComputeViewport(rope, 1, 1, 2), (QList<GuideBlock>{{0, 3, 0, 0}, {1, 3, 1, 2}}));
    EXPECT_EQ(foldsFindMatchingBracket(rope, 8), std::optional<quint64>(17));
    EXPECT_EQ(foldsFindMatchingBracket(rope, 17), std::optional<quint64>(8));
    EXPECT_EQ(foldsFindMatchingBracket(rope, 0), std::nullopt);
    QStringList words = await(wordsExtract(rope));
    words.sort();
    // One-character words and numbers are left out, so this text has no words.
    EXPECT_EQ(words, QStringList());
    rope.insert(0, QStringLiteral("proxy: direct\n"));
    words = await(wordsExtract(rope));
    words.sort();
    EXPECT_EQ(words, QStringList({QStringLiteral("direct"), QStringLiteral("proxy")}));
    rope.dispose();
}

} // namespace
