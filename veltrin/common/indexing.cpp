/*
 * Builds strings that sort between two given strings, so that one row can move without rewriting
 * its neighbours. A key is an integer part, whose first character fixes its length, followed by an
 * optional fraction. generateKeyBetween() validates the bounds, then prefers a short key by
 * stepping the integer part, and turns to midpoint() for a longer fraction when no whole step
 * fits. Nothing is stored between calls, and malformed or misordered bounds end in an
 * OrderKeyError.
 */
#include "veltrin/common/indexing.h"

#include <algorithm>

namespace veltrin {

namespace {

// The digits are in ascending code-unit order, which is what makes plain string comparison agree
// with digit values. Reordering them would break the sorting of keys already stored.
const QString kDigits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
const QString kSmallestInteger = QStringLiteral("A00000000000000000000000000");

[[noreturn]] void fail(const QString &text) { throw OrderKeyError(text.toStdString()); }

int digitValue(QChar c) { return int(kDigits.indexOf(c)); }

// The length counts the head itself: "a" gives 97 - 95 = 2 and "z" gives 27, while "Z" gives 92 -
// 90 = 2 and "A" gives 27. Longer lower-case parts have greater heads, so "az" sorts before "b00"
// without padding.
int integerLength(QChar head) {
    const char16_t h = head.unicode();
    if (h >= u'a' && h <= u'z')
        return int(h) - 95;
    if (h >= u'A' && h <= u'Z')
        return 92 - int(h);
    fail(QStringLiteral("Invalid order key head: ") + head);
}

QString integerPart(const QString &key) {
    if (key.isEmpty())
        fail(QStringLiteral("Invalid order key: ") + key);
    const int n = integerLength(key[0]);
    if (n > key.size())
        fail(QStringLiteral("Invalid order key: ") + key);
    return key.left(n);
}

// Stored keys come from the database and from backups: a digit outside the
// alphabet would index past the digit table and give a key outside the
// bounds, so such a key is refused like any other malformed one.
void validateKey(const QString &key) {
    // The bare smallest integer is refused as a key because no key could be placed before it.
    if (key == kSmallestInteger)
        fail(QStringLiteral("Invalid order key: ") + key);
    const QString i = integerPart(key);
    const QString f = key.mid(i.size());
    // A fraction ending in "0" would leave a gap that cannot be filled: no string sorts between
    // "a0" and "a00".
    if (!f.isEmpty() && f.back() == u'0')
        fail(QStringLiteral("Invalid order key: ") + key);
    // Starts at 1 because integerLength() has already checked the head.
    for (qsizetype n = 1; n < key.size(); ++n) {
        if (digitValue(key[n]) < 0)
            fail(QStringLiteral("Invalid order key: ") + key);
    }
}

void validateInteger(const QString &i) {
    if (i.isEmpty() || i.size() != integerLength(i[0]))
        fail(QStringLiteral("Invalid integer part of order key: ") + i);
}

// The integer part one above (up) or one below; nothing past the largest
// ("z" head) or the smallest ("A" head). Lower-case heads grow longer going
// up, upper-case heads going down, so crossing a head adds or drops a digit.
std::optional<QString> stepInteger(const QString &x, bool up) {
    validateInteger(x);
    const QChar head = x[0];
    const int step = up ? 1 : -1;
    const QChar wrapped = up ? u'0' : u'z';
    QString digits = x.mid(1);
    bool carry = true;
    // Adds or subtracts one from the last digit leftwards while there is a carry. Upwards "az"
    // becomes "b00" and "Zz" becomes "a0"; downwards "b00" becomes "az" and "Z0" becomes "Yzz".
    for (qsizetype i = digits.size() - 1; carry && i >= 0; --i) {
        const int d = digitValue(digits[i]) + step;
        if (d == 62 || d == -1) {
            digits[i] = wrapped;
        } else {
            digits[i] = kDigits[d];
            carry = false;
        }
    }
    if (!carry)
        return QString(head) + digits;
    if (head == (up ? u'Z' : u'a'))
        return up ? QStringLiteral("a0") : QStringLiteral("Zz");
    if (head == (up ? u'z' : u'A'))
        return std::nullopt;
    const QChar h(head.unicode() + step);
    if (up ? h > u'a' : h < u'Z')
        digits += wrapped;
    else
        digits.chop(1);
    return QString(h) + digits;
}

// Finds a fraction strictly between a and b, where an empty a stands for zero and an absent b for
// one. midpoint("", none) takes digit (0 + 62 + 1) / 2 = 31, which is "V".
QString midpoint(const QString &a, const std::optional<QString> &b) {
    if (b && a >= *b)
        fail(QStringLiteral("Second order key must be greater than the first: ") + a + QStringLiteral(", ") + *b);
    if ((!a.isEmpty() && a.back() == u'0') || (b && !b->isEmpty() && b->back() == u'0'))
        fail(QStringLiteral("Trailing zeros are not allowed: ") + a + QStringLiteral(", ") +
             (b ? *b : QStringLiteral("null")));
    if (b) {
        // A shared prefix is copied and only the rest is halved, with a padded by zeros: "V" and
        // "V1" share "V", leaving "" and "1". The loop stops inside b, since b is greater than a
        // and does not end in "0".
        qsizetype n = 0;
        while (n < b->size() && (n < a.size() ? a[n] : QChar(u'0')) == (*b)[n])
            ++n;
        if (n > 0)
            return b->left(n) + midpoint(a.mid(n), b->mid(n));
    }
    const int dA = a.isEmpty() ? 0 : digitValue(a[0]);
    const int dB = (b && !b->isEmpty()) ? digitValue((*b)[0]) : 62;
    if (dB - dA > 1)
        return QString(kDigits[(dA + dB + 1) / 2]);
    // The first digits are neighbours here. The first digit of a longer b is below b and above a:
    // "1" and "23" give "2".
    if (b && b->size() > 1)
        return b->left(1);
    // Keeps a's digit and finds room behind it: "1" and "2" give "1V".
    return QString(kDigits[dA]) + midpoint(a.isEmpty() ? QString() : a.mid(1), std::nullopt);
}

} // namespace

QString Indexing::generateKeyBetween(const Key &a, const Key &b) const {
    if (a)
        validateKey(*a);
    if (b)
        validateKey(*b);
    if (a && b && *a >= *b)
        fail(QStringLiteral("Second order key must be greater than the first: ") + *a + QStringLiteral(", ") + *b);
    if (!a && !b)
        return QStringLiteral("a0");
    if (!a) {
        const QString i = integerPart(*b);
        const QString f = b->mid(i.size());
        if (i == kSmallestInteger)
            return i + midpoint(QString(), f);
        // With a fraction on b, its integer part alone is already smaller: "a0V" gives "a0".
        if (i < *b)
            return i;
        // The smallest integer was handled above, and any other has one below it, so the result is
        // present.
        return *stepInteger(i, false);
    }
    if (!b) {
        const QString i = integerPart(*a);
        const QString f = a->mid(i.size());
        if (auto next = stepInteger(i, true))
            return *next;
        // No larger integer exists, so the key grows in its fraction.
        return i + midpoint(f, std::nullopt);
    }
    const QString ia = integerPart(*a);
    const QString fa = a->mid(ia.size());
    const QString ib = integerPart(*b);
    const QString fb = b->mid(ib.size());
    if (ia == ib)
        return ia + midpoint(fa, fb);
    // ia sorts before ib here, so it is not the largest integer and the step succeeds. "a0" and
    // "a2" give "a1"; for "a0" and "a1" the step only reaches b, so the result is "a0V".
    const QString next = *stepInteger(ia, true);
    if (next < *b)
        return next;
    return ia + midpoint(fa, std::nullopt);
}

QList<QString> Indexing::generateNKeysBetween(const Key &a, const Key &b, int n) const {
    QList<QString> out;
    if (n < 1)
        return out;
    if (n == 1) {
        out << generateKeyBetween(a, b);
        return out;
    }
    out.reserve(n);
    if (!b) {
        QString k = generateKeyBetween(a, std::nullopt);
        out << k;
        for (int i = 1; i < n; ++i) {
            k = generateKeyBetween(k, std::nullopt);
            out << k;
        }
        return out;
    }
    // Works downwards from b and reverses at the end. Three keys between "a0" and "a1" arise as
    // "a0V", "a0G", "a08".
    QString k = generateKeyBetween(a, b);
    out << k;
    for (int i = 1; i < n; ++i) {
        k = generateKeyBetween(a, k);
        out << k;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

const Indexing &indexing() {
    static const Indexing instance;
    return instance;
}

} // namespace veltrin
