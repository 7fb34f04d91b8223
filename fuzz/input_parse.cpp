// Bulk input (lists, key-value maps, URL lists) and the single-line
// formatters, plus the text helpers that read outside text (share links,
// flags, Base64 data, file names, strict UTF-8).
// Properties: accepted entries are distinct and not empty; problems name a
// line of the text; a length limit holds; strict UTF-8 gives back the bytes.
#include "veltrin/common/input_parse.h"
#include "fuzz_support.h"
#include "veltrin/common/text_ext.h"

#include <QSet>

using namespace veltrin;

namespace {

template <typename T> void checkIssues(const ParsedInput<T> &parsed, const QString &text) {
    const int lines = int(text.count(u'\n') + text.count(u'\r')) + 1;
    for (const InputIssue &issue : parsed.issues)
        fuzz::check(issue.line >= 1 && issue.line <= lines, "a problem names a line of the text",
                    fuzz::text(issue.toString()));
}

void lists(const QString &text, std::uint8_t options) {
    ListInputOptions list;
    if (options & 1)
        list.maxLength = 8;
    if (options & 2)
        list.isValid = [](const QString &value) { return !value.contains(u'x'); };
    if (options & 4)
        list.existing = {QStringLiteral("a"), QStringLiteral("b")};
    const auto parsed = parseListInput(text, list);
    QSet<QString> seen;
    for (const QString &entry : parsed.entries) {
        fuzz::check(!entry.isEmpty(), "list entries are not empty");
        fuzz::check(!seen.contains(entry), "list entries are distinct", fuzz::text(entry));
        seen.insert(entry);
        if (list.maxLength)
            fuzz::check(entry.size() <= *list.maxLength, "list entries keep the length limit");
    }
    checkIssues(parsed, text);
}

void maps(const QString &text, std::uint8_t options) {
    const bool foldCase = options & 1;
    const auto parsed = parseMapInput(text, {QStringLiteral("Key")}, foldCase, 16, 32);
    QSet<QString> seen;
    for (const auto &[key, value] : parsed.entries) {
        fuzz::check(!key.isEmpty(), "map keys are not empty");
        fuzz::check(key.size() <= 16 && value.size() <= 32, "map entries keep the length limits");
        const QString folded = foldCase ? key.toLower() : key;
        fuzz::check(!seen.contains(folded), "map keys are distinct", fuzz::text(key));
        seen.insert(folded);
    }
    checkIssues(parsed, text);
}

void urls(const QString &text) {
    const auto parsed =
        parseUrlInput(text, {}, [](const QString &value) { return isUrl(value) || isShareLink(value); });
    QSet<QString> seen;
    for (const QString &entry : parsed.entries) {
        fuzz::check(!entry.isEmpty() && !seen.contains(entry), "URL entries are distinct and not empty");
        seen.insert(entry);
    }
    checkIssues(parsed, text);
}

void formatters(const QString &text, std::uint8_t options) {
    const int limit = options % 16;
    const qsizetype cut = text.size() / 2;
    const QString before = text.left(cut), after = text;
    const QString formatted =
        applyFormatters({TextInputFormatter::removeText(QStringLiteral(" ")), TextInputFormatter::digitsOnly(),
                         TextInputFormatter::lengthLimit(limit)},
                        before, after);
    (void)formatted;
    const QString limited = TextInputFormatter::lengthLimit(limit).format(before, after);
    fuzz::check(limited.size() <= std::max<qsizetype>(limit, before.size()), "a length limit keeps or cuts");
}

void textHelpers(const QByteArray &bytes, const QString &text) {
    if (const auto decoded = strictUtf8(bytes))
        fuzz::check(decoded->toUtf8() == bytes, "strict UTF-8 gives back the bytes");
    (void)getBase64(text);
    (void)webUri(text);
    (void)isShareLink(text);
    (void)urlFileName(text);
    (void)fileStem(text);
    (void)isSvg(text);
    (void)splitByMultipleSeparators(text);
    (void)flagCountryCode(text);
    (void)countryFlagEmoji(text);
    (void)withoutLeadingFlag(text);
    (void)take(text, text.size() / 2);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const std::uint8_t mode = in.byte();
    const QString text = in.restText();
    switch (mode % 5) {
    case 0:
        lists(text, mode / 5);
        break;
    case 1:
        maps(text, mode / 5);
        break;
    case 2:
        urls(text);
        break;
    case 3:
        formatters(text, mode / 5);
        break;
    case 4:
        textHelpers(in.restBytes(), text);
        break;
    }
    return 0;
}
