/*
 * Converts rules between core rule text and records, and checks them before they are saved.
 * Parsing splits the text at commas, looks the first field up in a keyword table and lets the type
 * found decide which fields form the payload and the target. Writing takes the way back through
 * payloadField and targetField, which hide that some types keep these texts in fields of their
 * own. The checks read the same two accessors, so a type with a new storage field must be handled
 * there and in parse alike.
 */
#include "veltrin/config/rule.h"

#include "veltrin/common/indexing.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/text_form.h"

#include <QVarLengthArray>
#include <algorithm>
#include <array>
#include <string_view>

namespace veltrin {

VELTRIN_RECORD_IMPL(Rule, VELTRIN_RULE_FIELDS)

namespace {

constexpr int kActionCount = EnumMeta<RuleAction>::count;
// The longest core keyword ("PROCESS-NAME-WILDCARD") has 21 characters.
constexpr qsizetype kMaxKeyword = 24;

struct Keywords {
    std::array<QString, kActionCount> text;      // by action
    std::array<std::string, kActionCount> ascii; // by action
    // The keys are views into `ascii` of the same object. A copied or moved table would still
    // point at the old one, so it is handed out by reference only.
    std::array<std::pair<std::string_view, RuleAction>, kActionCount> sorted;

    Keywords() {
        for (int i = 0; i < kActionCount; ++i) {
            text[size_t(i)] = coreName(RuleAction(i));
            ascii[size_t(i)] = text[size_t(i)].toStdString();
            sorted[size_t(i)] = {ascii[size_t(i)], RuleAction(i)};
        }
        // find does a binary search by key and relies on this order.
        std::sort(sorted.begin(), sorted.end());
    }

    std::optional<RuleAction> find(std::string_view key) const {
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), key,
                                         [](const auto &entry, std::string_view k) { return entry.first < k; });
        // lower_bound stops at the first key not less than the one sought, which may be a
        // different, greater keyword, so equality is checked too.
        if (it == sorted.end() || it->first != key)
            return std::nullopt;
        return it->second;
    }
};

const Keywords &keywords() {
    static const Keywords k;
    return k;
}

// payloadField returns a reference, so a type without a payload needs an empty value that outlives
// the call.
const std::optional<QString> &noValue() {
    static const std::optional<QString> none;
    return none;
}

bool isNonEmpty(const std::optional<QString> &text) { return text && !text->isEmpty(); }

// Numbers and ranges of a port, UID or DSCP payload ("80/443", "8000-9000",
// "[80]"): the numbers in the order read, or false when the text is not
// such a list. A range's ends are not compared.
template <typename Sink> bool parseRanges(QStringView text, Sink &&sink) {
    if (text == u"*")
        return false;
    int parts = 0;
    for (QChar c : text) {
        if (c == u',' || c == u'/')
            ++parts;
    }
    // The separators are counted, so empty parts count too: 27 separators pass, 28 fail.
    if (parts + 1 > 28)
        return false;
    bool any = false;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u',' && text[end] != u'/')
            ++end;
        const QStringView part = text.sliced(start, end - start).trimmed();
        start = end + 1;
        // Doubled or trailing separators are skipped, as in "80,,443"; a text made only of them
        // leaves `any` false and fails.
        if (part.isEmpty())
            continue;
        int pieces = 0;
        qsizetype pieceStart = 0;
        while (pieceStart <= part.size()) {
            qsizetype pieceEnd = part.indexOf(u'-', pieceStart);
            if (pieceEnd < 0)
                pieceEnd = part.size();
            // A part is one number or two joined by a hyphen; "1-2-3" fails at its third piece.
            if (++pieces > 2)
                return false;
            QVarLengthArray<QChar, 32> digits;
            for (QChar c : part.sliced(pieceStart, pieceEnd - pieceStart)) {
                if (c != u'[' && c != u']' && c != u' ')
                    digits.append(c);
            }
            const std::optional<qint64> value = parseInteger(QStringView(digits.data(), digits.size()));
            if (!value || *value < 0)
                return false;
            // Numbers reach the sink before the rest of the text is checked, so a caller may use
            // what it collected only when the result is true.
            sink(*value);
            any = true;
            pieceStart = pieceEnd + 1;
        }
    }
    return any;
}

} // namespace

std::optional<RuleAction> ruleActionOfKeyword(QStringView head) {
    char buffer[kMaxKeyword];
    // Checked before the loop because each character is written to the fixed buffer by its index.
    if (head.size() > kMaxKeyword)
        return std::nullopt;
    for (qsizetype i = 0; i < head.size(); ++i) {
        const char16_t c = head[i].unicode();
        if (c >= 0x80) {
            // Rare: a letter whose capital is ASCII ("ı" -> "I", "ß" -> "SS").
            const QString upper = head.toString().toUpper();
            // Upper-casing can lengthen the text, as "ß" becomes "SS", so the limit is checked
            // again for the new size.
            if (upper.size() > kMaxKeyword)
                return std::nullopt;
            for (qsizetype j = 0; j < upper.size(); ++j) {
                if (upper[j].unicode() >= 0x80)
                    return std::nullopt;
                buffer[j] = char(upper[j].unicode());
            }
            return keywords().find(std::string_view(buffer, size_t(upper.size())));
        }
        buffer[i] = (c >= u'a' && c <= u'z') ? char(c - 32) : char(c);
    }
    return keywords().find(std::string_view(buffer, size_t(head.size())));
}

Rule Rule::init() { return Rule({.id = -1}); }

Rule Rule::parse(QStringView text, std::optional<qint64> id) {
    const qint64 ruleId = id ? *id : snowflake().id();
    // The fields are views into `text`; what the rule keeps is copied out further down. The last
    // piece is appended even when empty, so fields[0] exists for an empty text too.
    QVarLengthArray<QStringView, 8> fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype comma = text.indexOf(u',', start);
        if (comma < 0) {
            fields.append(text.sliced(start).trimmed());
            break;
        }
        fields.append(text.sliced(start, comma - start).trimmed());
        start = comma + 1;
    }
    if (fields[0].isEmpty())
        return Rule({.id = ruleId});

    Data data{.id = ruleId};
    qsizetype restStart = 1;
    if (const auto action = ruleActionOfKeyword(fields[0])) {
        data.ruleAction = *action;
    } else {
        data.ruleAction = RuleAction::DOMAIN;
    }
    const RuleAction action = data.ruleAction;
    const qsizetype n = fields.size() - restStart;
    const QStringView *rest = fields.data() + restStart;

    QStringView payload;
    QStringView target;
    QString joined; // a comma payload rebuilt from its trimmed fields
    bool joinedPayload = false;
    if (action == RuleAction::MATCH) {
        if (n >= 1)
            target = rest[0];
    } else if (hasCommaPayload(action)) {
        if (n >= 1)
            target = rest[n - 1];
        // The payload may contain commas itself, so all fields but the last belong to it.
        // "AND,((A,b),(C,d)),Proxy" leaves five fields after the keyword: the last is the target,
        // and the first four are joined with three commas to "((A,b),(C,d))". A single field is
        // taken as the target, with no payload.
        if (n >= 2) {
            qsizetype length = n - 2;
            for (qsizetype i = 0; i < n - 1; ++i)
                length += rest[i].size();
            joined.reserve(length);
            for (qsizetype i = 0; i < n - 1; ++i) {
                if (i)
                    joined += u',';
                joined += rest[i];
            }
            joinedPayload = true;
        }
    } else {
        if (n >= 1)
            payload = rest[0];
        if (n >= 2)
            target = rest[1];
        // Flags count only from the third field after the keyword, in either order and in exactly
        // this spelling. Other texts there are ignored.
        for (qsizetype i = 2; i < n; ++i) {
            if (rest[i] == u"src")
                data.src = true;
            else if (rest[i] == u"no-resolve")
                data.noResolve = true;
        }
    }

    std::optional<QString> &payloadSlot = action == RuleAction::RULE_SET ? data.ruleProvider : data.content;
    if (joinedPayload) {
        if (!joined.isEmpty())
            payloadSlot.emplace(std::move(joined));
    } else if (!payload.isEmpty()) {
        payloadSlot.emplace(payload.toString());
    }
    // The default target does not apply to a parsed rule: none stays none.
    data.ruleTarget.reset();
    // With the default cleared, "DOMAIN,a.com" gets no target instead of DIRECT, and a SUB-RULE
    // keeps its target in subRule alone.
    std::optional<QString> &targetSlot = action == RuleAction::SUB_RULE ? data.subRule : data.ruleTarget;
    if (!target.isEmpty())
        targetSlot.emplace(target.toString());
    return Rule(std::move(data));
}

Json Rule::toJson() const { return rec::writeJson(*this); }

const std::optional<QString> &Rule::payloadField() const {
    switch (ruleAction()) {
    case RuleAction::RULE_SET:
        return ruleProvider();
    case RuleAction::MATCH:
        return noValue();
    default:
        return content();
    }
}

const std::optional<QString> &Rule::targetField() const {
    return ruleAction() == RuleAction::SUB_RULE ? subRule() : ruleTarget();
}

QString Rule::rawValue() const {
    const QString &keyword = keywords().text[size_t(ruleAction())];
    const std::optional<QString> &payload = payloadField();
    const std::optional<QString> &target = targetField();
    const bool params = hasParams(ruleAction());
    QString out;
    // The 15 covers both flags: ",src" has 4 characters and ",no-resolve" has 11.
    out.reserve(keyword.size() + (payload ? payload->size() + 1 : 0) + (target ? target->size() + 1 : 0) +
                (params ? 15 : 0));
    out += keyword;
    if (isNonEmpty(payload)) {
        out += u',';
        out += *payload;
    }
    if (isNonEmpty(target)) {
        out += u',';
        out += *target;
    } else if (isNonEmpty(payload) && hasCommaPayload(ruleAction())) {
        // The reader takes the last field of such a rule as its target: an
        // empty one keeps the payload whole ("AND,a,," reads back as itself).
        out += u',';
    }
    // The flags are written only for types that take them, even if the record has them set.
    if (params) {
        if (src())
            out += QStringLiteral(",src");
        if (noResolve())
            out += QStringLiteral(",no-resolve");
    }
    return out;
}

QStringList Rule::searchFields() const { return {enumName(ruleAction()), rawValue()}; }

Rule Rule::autoOrder(const std::optional<QString> &firstOrder) const {
    // An empty order text counts as no key and is replaced.
    if (isNonEmpty(order()))
        return *this;
    return copyWith({.order = indexing().generateKeyBetween(std::nullopt, firstOrder)});
}

std::optional<RulePayloadError> Rule::payloadError() const {
    const std::optional<QString> &field = payloadField();
    const QStringView payload = field ? QStringView(*field).trimmed() : QStringView();
    // A missing payload is not a format error; saveIssue has its own answer for it.
    if (payload.isEmpty())
        return std::nullopt;
    switch (ruleAction()) {
    case RuleAction::DST_PORT:
    case RuleAction::SRC_PORT:
    case RuleAction::IN_PORT:
    case RuleAction::UID:
        if (!parseRanges(payload, [](qint64) {}))
            return RulePayloadError::numberRange;
        return std::nullopt;
    case RuleAction::NETWORK:
        if (payload.compare(u"tcp", Qt::CaseInsensitive) == 0 || payload.compare(u"udp", Qt::CaseInsensitive) == 0)
            return std::nullopt;
        return RulePayloadError::network;
    case RuleAction::DSCP: {
        bool tooHigh = false;
        // The flag gathers over all numbers, so a valid one after a high one does not clear it.
        // "10-64" gives dscpRange because of 64, while 63 passes; a text that is no number list
        // gives numberRange first.
        if (!parseRanges(payload, [&tooHigh](qint64 value) { tooHigh |= value >= 64; }))
            return RulePayloadError::numberRange;
        if (tooHigh)
            return RulePayloadError::dscpRange;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

// Returns the first issue found, so the order of the checks sets which one the user sees: a
// SUB-RULE is turned down whatever its fields hold, and a malformed payload is named before an
// empty target. MATCH needs no payload but still needs a target.
std::optional<RuleSaveIssue> Rule::saveIssue() const {
    if (ruleAction() == RuleAction::SUB_RULE)
        return RuleSaveIssue::subRule;
    if (payloadError())
        return RuleSaveIssue::payload;
    if (ruleAction() != RuleAction::MATCH && !isNonEmpty(payloadField()))
        return RuleSaveIssue::emptyContent;
    if (!isNonEmpty(targetField()))
        return RuleSaveIssue::emptyTarget;
    return std::nullopt;
}

} // namespace veltrin
