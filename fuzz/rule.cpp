// Rule text. Any text reads as a rule; its written form must read back to a
// rule that writes the same text (one round may drop what the rule type
// does not keep, the second changes nothing), and so must its line in the
// quick editor's rule-list text.
#include "veltrin/config/rule.h"
#include "fuzz_support.h"
#include "veltrin/common/json.h"
#include "veltrin/config/rule_list.h"

using namespace veltrin;

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    const QString source = in.restText();
    const Rule rule = Rule::parse(source, 1);
    const QString written = rule.rawValue();
    const Rule again = Rule::parse(written, 1);
    const QString rewritten = again.rawValue();
    (void)rule.payloadError();
    (void)rule.saveIssue();
    (void)rule.searchFields();
    (void)rule.toJson();
    fuzz::check(rewritten == written, "rule text reads back to the same text",
                "source: " + fuzz::text(source) + "\nwritten: " + fuzz::text(written) +
                    "\nrewritten: " + fuzz::text(rewritten));
    fuzz::check(again.rawValue() == Rule::parse(rewritten, 1).rawValue(), "rule text is stable");
    const QString listed = encodeRuleList({again});
    const QList<NumberedRule> back = decodeRuleList(listed, {again});
    fuzz::check(back.size() == 1 && back[0].rule.rawValue() == rewritten && listed.count(u'\n') == 1,
                "a rule-list line reads back to the same rule",
                "written: " + fuzz::text(rewritten) + "\nlisted: " + fuzz::text(listed));
    return 0;
}
