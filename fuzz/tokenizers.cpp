// The editor's line tokenisers (YAML, JSON, JavaScript): every line ends
// (a hang is the fuzzer's time-out), and its spans are not empty, lie
// within the line, ascend and do not overlap; the same line gives the
// same spans again; an empty line gives none.
#include "fuzz_support.h"
#include "quillet/syntax_highlighter.h"

using namespace veltrin;
using namespace quillet;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    static constexpr Language kLanguages[] = {Language::yaml, Language::json, Language::javascript};
    const Language language = kLanguages[in.byte() % 3];
    const QString text = in.restText();
    for (const QString &line : text.split(u'\n')) {
        const LineSpans spans = tokenizeLine(language, line);
        if (line.isEmpty()) {
            fuzz::check(!spans, "an empty line has no spans");
            continue;
        }
        fuzz::check(spans.has_value(), "a line of the language has spans", fuzz::text(line.left(200)));
        qsizetype at = 0;
        for (const HighlightSpan &span : *spans) {
            fuzz::check(span.length > 0 && span.start >= at && span.start + span.length <= line.size(),
                        "spans are not empty, ascend, do not overlap and stay within the line",
                        fuzz::text(line.left(200)));
            at = span.start + span.length;
        }
        fuzz::check(tokenizeLine(language, line) == spans, "the same line gives the same spans",
                    fuzz::text(line.left(200)));
    }
    return 0;
}
