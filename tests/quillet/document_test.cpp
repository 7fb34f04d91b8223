// Documents from text, bytes and files, and their errors.
#include "quillet_fixture.h"

#include <QFile>
#include <QTemporaryDir>

using namespace quillet;
using veltrin::test::await;

namespace {

class QuilletDocuments : public ::testing::Test {
protected:
    // The ropes need the native library, and this fixture does not derive from the editor one, so
    // it asks for the library itself.
    void SetUp() override { test::ensureNativeLibrary(); }
};

TEST_F(QuilletDocuments, FromTextKeepsShortTextsAndNormalisesAtEverySize) {
    QuilletDocument small = await(QuilletDocument::fromText(QStringLiteral("a\r\nb\rc")));
    ASSERT_TRUE(small.text().has_value());
    EXPECT_EQ(*small.text(), QStringLiteral("a\nb\nc"));
    EXPECT_EQ(small.rope().lineCount(), 3);
    small.dispose();

    // 131071 UTF-16 units, the longest input here that still keeps its text beside the rope.
    QString below = QString(131070, QLatin1Char('x')) + QStringLiteral("\r");
    QuilletDocument kept = await(QuilletDocument::fromText(below));
    EXPECT_TRUE(kept.text().has_value());
    kept.dispose();

    // One unit more, and the text is no longer kept. Both inputs normalise to 131071 characters,
    // so the limit applies to the size as passed in, before "\r\n" shrinks.
    QString large = QString(131070, QLatin1Char('x')) + QStringLiteral("\r\n");
    QuilletDocument moved = await(QuilletDocument::fromText(large));
    EXPECT_FALSE(moved.text().has_value());
    EXPECT_EQ(moved.rope().length(), 131071);
    EXPECT_EQ(moved.rope().lineCount(), 2);
    moved.dispose();
}

TEST_F(QuilletDocuments, BytesAtTheChunkSizeAndAbove) {
    for (qsizetype size : {Rope::kChunkBytes, Rope::kChunkBytes + 1, 3 * Rope::kChunkBytes + 5}) {
        // A two-byte character straddles the first chunk boundary (or ends
        // the text when it is exactly one chunk).
        const qsizetype at = std::min(Rope::kChunkBytes - 1, size - 2);
        QByteArray bytes(size - 2, 'a');
        bytes.insert(at, "\xc3\xa9");
        ASSERT_EQ(bytes.size(), size);
        QuilletDocument doc = await(QuilletDocument::fromUtf8(bytes));
        // Two bytes form one character, so the length is one less than the byte count.
        EXPECT_EQ(doc.rope().length(), size - 1) << size;
        EXPECT_EQ(doc.rope().substring(at, at + 1), QStringLiteral("\u00e9"));
        doc.dispose();
    }
    for (qsizetype size : {qsizetype(10), Rope::kChunkBytes + 1}) {
        QByteArray bytes(size, 'a');
        // The byte 0xFF occurs nowhere in valid UTF-8. It has to be caught both in a small input
        // and in one that spans two chunks.
        bytes[size / 2] = '\xff';
        EXPECT_THROW(await(QuilletDocument::fromUtf8(bytes)), QuilletFormatException) << size;
    }
}

TEST_F(QuilletDocuments, OpenFileMapsEachFailure) {
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.yaml"));
    {
        // The inner scope closes the file through its destructor, which writes out the buffered
        // bytes before openFile reads them.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xfe\xff");
    }
    const QString missing = dir.filePath(QStringLiteral("missing.yaml"));
    // Caught by hand rather than with EXPECT_THROW, because the path and the error code inside the
    // exception are checked as well.
    try {
        await(QuilletDocument::openFile(missing));
        ADD_FAILURE() << "opened a missing file";
    } catch (const QuilletPathNotFoundException &e) {
        EXPECT_EQ(e.path(), missing);
        EXPECT_EQ(e.osErrorCode(), -1);
    }
    EXPECT_THROW(await(QuilletDocument::openFile(bad)), QuilletFormatException);
    // Handlers are tried from top to bottom, so the not-found one stands first and fails the test
    // even where the broader one would match too.
    try {
        await(QuilletDocument::openFile(dir.path()));
        ADD_FAILURE() << "opened a directory";
    } catch (const QuilletPathNotFoundException &) {
        ADD_FAILURE() << "a directory is not a missing file";
    } catch (const veltrin::FileSystemException &e) {
        EXPECT_EQ(e.path(), dir.path());
    }
}

} // namespace
