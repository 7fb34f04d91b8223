/*
 * Picks the plural form of an entry for a count. choosePluralForm tries the exact forms for 0, 1
 * and 2 first; otherwise pluralCategory resolves the locale name to a rule and applies it to the
 * operands of the count. The resolved rule is remembered per thread, so it needs no lock.
 */
#include "veltrin/l10n/plural_rules.h"

#include "veltrin/l10n/locale_names.h"

#include <QHash>
#include <cmath>
#include <limits>

namespace veltrin::l10n {

namespace {

// Operands of a count as CLDR names them: i the integer digits, v whether
// there are fraction digits (only their presence matters to these rules).
struct Operands {
    double n;
    qint64 i;
    bool hasFraction;
};

Operands operandsOf(double count) {
    const double whole = std::trunc(count);
    // Converting a double beyond the qint64 range is undefined, so large counts are capped well
    // inside it. A count of 2.5 gives i = 2 with a fraction. Negative counts are not capped here;
    // pluralCategory turns them away first.
    const double clamped = std::min(whole, double(std::numeric_limits<qint64>::max() / 2));
    return {count, qint64(clamped), whole != count};
}

using Rule = PluralCategory (*)(const Operands &);

PluralCategory otherOnly(const Operands &) { return PluralCategory::other; }

PluralCategory englishRule(const Operands &o) {
    return (o.i == 1 && !o.hasFraction) ? PluralCategory::one : PluralCategory::other;
}

// Zero is excluded explicitly because 0 % 1000000 is also 0.
bool millionsMany(const Operands &o) { return !o.hasFraction && o.i != 0 && o.i % 1000000 == 0; }

PluralCategory spanishRule(const Operands &o) {
    // Compares the full value, so 1.5 is not one here, while the French rule looks at the integer
    // digits and counts 0, 1 and 1.5 as one.
    if (o.n == 1)
        return PluralCategory::one;
    if (millionsMany(o))
        return PluralCategory::many;
    return PluralCategory::other;
}

PluralCategory frenchRule(const Operands &o) {
    if (o.i == 0 || o.i == 1)
        return PluralCategory::one;
    if (millionsMany(o))
        return PluralCategory::many;
    return PluralCategory::other;
}

PluralCategory russianRule(const Operands &o) {
    if (o.hasFraction)
        return PluralCategory::other;
    // The last two digits exclude the teens: 21 is one and 22 is few, but 11 and 12 are many.
    const qint64 mod10 = o.i % 10, mod100 = o.i % 100;
    if (mod10 == 1 && mod100 != 11)
        return PluralCategory::one;
    if (mod10 >= 2 && mod10 <= 4 && !(mod100 >= 12 && mod100 <= 14))
        return PluralCategory::few;
    return PluralCategory::many;
}

const QHash<QString, Rule> &pluralRules() {
    static const QHash<QString, Rule> table = {
        {"en", englishRule}, {"es", spanishRule}, {"fr", frenchRule}, {"ja", otherOnly},
        {"ko", otherOnly},   {"ru", russianRule}, {"zh", otherOnly},
    };
    return table;
}

} // namespace

bool hasPluralRule(const QString &name) { return pluralRules().contains(name); }

PluralCategory pluralCategory(const QString &localeName, double count) {
    // Written as a negation so that NaN is caught too; it must not reach the integer conversion.
    if (!(count >= 0) || std::isinf(count))
        return PluralCategory::other;
    // Lookups repeat the same locale name; remember its rule per thread.
    thread_local QString lastName;
    thread_local Rule lastRule = nullptr;
    // Needed because a fresh lastName equals an empty locale name, which would otherwise lead to a
    // call through the null rule.
    thread_local bool known = false;
    if (!known || lastName != localeName) {
        const auto match = verifiedLocale(localeName, hasPluralRule);
        lastName = localeName;
        lastRule = match ? pluralRules().value(*match) : otherOnly;
        known = true;
    }
    return lastRule(operandsOf(count));
}

QStringView choosePluralForm(const CatalogueEntry &entry, const QString &localeName, double count) {
    auto form = [&](PluralCategory c) { return entry.forms[int(c)]; };
    if (count == 0 && entry.hasForm(PluralCategory::zero))
        return form(PluralCategory::zero);
    if (count == 1 && entry.hasForm(PluralCategory::one))
        return form(PluralCategory::one);
    if (count == 2 && entry.hasForm(PluralCategory::two))
        return form(PluralCategory::two);
    PluralCategory category = pluralCategory(localeName, count);
    if (category == PluralCategory::two && !entry.hasForm(PluralCategory::two))
        category = PluralCategory::few;
    // The other form is the last resort and is not checked for, so an entry with plural forms has
    // to provide it.
    if (!entry.hasForm(category))
        category = PluralCategory::other;
    return form(category);
}

} // namespace veltrin::l10n
