// Offset conversions, word characters and the line-break rule.
#include "quillet/line_breaks.h"
#include "quillet/text_offsets.h"

#include <gtest/gtest.h>
#include <vector>

using namespace quillet;

namespace {

TEST(TextOffsets, ConversionsAroundSurrogates) {
    const QString pair = QStringLiteral("\U0001F600ab");
    TextOffsets offsets(pair);
    EXPECT_EQ(offsets.toUtf16Offset(1), 2);
    EXPECT_EQ(offsets.toScalarOffset(1), 1); // inside the pair counts the pair
    EXPECT_EQ(offsets.toScalarOffset(2), 1);
    EXPECT_EQ(offsets.toUtf16Offset(99), pair.size());
    EXPECT_EQ(offsets.toUtf16Offset(-3), 0);
    EXPECT_EQ(offsets.utf16After(0, 2), 3);
    EXPECT_EQ(offsets.scalarSubstring(1), QStringLiteral("ab"));
    EXPECT_EQ(offsets.scalarLength(), 3);

    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
    EXPECT_EQ(TextOffsets(lone).scalarLength(), 2); // a lone high surrogate is one scalar
    EXPECT_EQ(TextOffsets(QStringLiteral("ab")).scalarSubstring(2), QString());
}

TEST(TextOffsets, LongTextsCountLikeUnitByUnitSteps) {
    // Long runs without surrogates are counted many units at a time; pairs,
    // lone halves and a pair across such a run's edge still count as one
    // scalar each.
    QString text;
    for (int i = 0; i < 700; ++i)
        text += i % 131 == 0   ? QStringLiteral("\U0001F600")
                : i % 257 == 0 ? QString(QChar(0xDC00))
                               : QStringLiteral("a");
    text = QString(63, u'b') + text + QChar(0xD83D);
    std::vector<qsizetype> scalarStarts;
    for (qsizetype u = 0; u < text.size();
         u += text[u].isHighSurrogate() && u + 1 < text.size() && text[u + 1].isLowSurrogate() ? 2 : 1)
        scalarStarts.push_back(u);
    const TextOffsets offsets(text);
    EXPECT_EQ(offsets.scalarLength(), qint64(scalarStarts.size()));
    for (qint64 scalar = 0; scalar < qint64(scalarStarts.size()); scalar += 7) {
        EXPECT_EQ(offsets.toUtf16Offset(scalar), scalarStarts[scalar]) << scalar;
        EXPECT_EQ(offsets.toScalarOffset(scalarStarts[scalar]), scalar) << scalar;
        EXPECT_EQ(offsets.utf16After(scalarStarts[scalar], 100),
                  scalar + 100 < qint64(scalarStarts.size()) ? scalarStarts[scalar + 100] : text.size());
    }
    // The shared prefix and suffix of two long texts.
    QString edited = text;
    edited.insert(400, QStringLiteral("xyz"));
    EXPECT_EQ(commonPrefixLength(text, edited), 400);
    EXPECT_EQ(commonSuffixLength(text, edited, text.size()), text.size() - 400);
    EXPECT_EQ(commonSuffixLength(text, edited, 10), 10);
}

TEST(TextOffsets, ScalarRangesInAnyOrder) {
    const QString text = QStringLiteral("a\U0001F600bc\U0001F600d");
    TextOffsets offsets(text);
    // UTF-16: a=0, pair=1..2, b=3, c=4, pair=5..6, d=7.
    EXPECT_EQ(offsets.toScalarRanges({{0, 3}, {4, 7}}), (QList<qint32>{0, 2, 3, 5}));
    EXPECT_EQ(offsets.toScalarRanges({{4, 7}, {0, 3}}), (QList<qint32>{3, 5, 0, 2}));
}

TEST(TextOffsets, WordCharacters) {
    struct Case {
        char32_t code;
        bool word;
        bool start;
    } cases[] = {{0x5F, true, true},      {0x37, true, false},  {0x41, true, true},   {0x7A, true, true},
                 {0x4E2D, true, true},    {0xE9, false, false}, {0x2D, false, false}, {0x1F600, false, false},
                 {0x20000, false, false}, {0xAC00, true, true}, {0x3B1, false, false}};
    for (const auto &c : cases) {
        EXPECT_EQ(isWordChar(c.code), c.word) << std::hex << static_cast<unsigned>(c.code);
        EXPECT_EQ(isWordStartChar(c.code), c.start) << std::hex << static_cast<unsigned>(c.code);
    }
    EXPECT_TRUE(wordCharClass().startsWith(QStringLiteral("\\u0030-\\u0039\\u0041-\\u005a\\u005f-\\u005f")));
    EXPECT_TRUE(wordCharClass().endsWith(QStringLiteral("\\uf900-\\ufaff")));
}

TEST(TextOffsets, LineBreaksBecomeLineFeeds) {
    // CR LF and a lone CR both become LF, so the rope never holds a CR.
    EXPECT_EQ(normalizeLineBreaks(QStringLiteral("a\r\nb\rc")), QStringLiteral("a\nb\nc"));
    EXPECT_EQ(normalizeLineBreaks(QStringLiteral("\r\r\n")), QStringLiteral("\n\n"));
    EXPECT_EQ(normalizeLineBreaks(QStringLiteral("plain")), QStringLiteral("plain"));
}

} // namespace
