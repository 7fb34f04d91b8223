/*
 * Parses and orders version texts and extracts the bullet points of release notes.
 * compareVersions() splits both texts with versionParts(), then compares core numbers, pre-release
 * and build in that order, stopping at the first difference. parseReleaseBody() first narrows the
 * body with scopeReleaseNotes() and then collects the bullets line by line. The functions keep no
 * state between calls apart from constants.
 */
#include "veltrin/desktop/version_text.h"

#include <QRegularExpression>

namespace veltrin {

namespace {

const QString kNotesBegin = QStringLiteral("<!-- veltrin:changelog:begin -->");
const QString kNotesEnd = QStringLiteral("<!-- veltrin:changelog:end -->");

// Integers of version texts: ASCII digits only (no sign, no blanks).
qint64 versionNumber(const QString &piece, const QString &version) {
    bool ok = !piece.isEmpty();
    for (QChar c : piece)
        ok = ok && c >= u'0' && c <= u'9';
    // toLongLong clears ok on overflow, so 9223372036854775808 is refused like any non-number.
    const qint64 value = ok ? piece.toLongLong(&ok) : 0;
    // The quoted texts are cut to 32 and 64 characters to keep the message short for oversized
    // input.
    if (!ok)
        throw VersionFormatException("not a version number: \"" + piece.left(32).toStdString() + "\" in \"" +
                                     version.left(64).toStdString() + "\"");
    return value;
}

bool isDigits(const QString &identifier) {
    if (identifier.isEmpty())
        return false;
    for (QChar c : identifier)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Two identifiers of ASCII digits by their value, of any length: compared
// as text, they never become numbers that could overflow ("-1" and "+1" are
// no numbers at all, but text identifiers).
int compareDigitStrings(const QString &a, const QString &b) {
    auto significant = [](const QString &digits) {
        qsizetype zeros = 0;
        // Stops before the last digit, so "007" becomes "7" and "000" becomes "0" rather than
        // empty.
        while (zeros + 1 < digits.size() && digits[zeros] == u'0')
            ++zeros;
        return QStringView(digits).mid(zeros);
    };
    const QStringView x = significant(a), y = significant(b);
    // Without leading zeros the longer number is the larger: "10" beats "9". At equal length, text
    // order matches numeric order.
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int order = x.compare(y);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int sign(qint64 v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

} // namespace

VersionParts versionParts(const QString &version) {
    VersionParts parts;
    // The build is cut off before the dash is sought, so a dash after the plus cannot start a
    // pre-release. "1.2.3-rc.1+45" gives core 1, 2, 3, pre-release "rc.1" and build 45.
    const qsizetype plus = version.indexOf(u'+');
    const QString main = plus < 0 ? version : version.left(plus);
    if (plus >= 0) {
        // Only the piece up to a second "+" is the build number.
        const QString build = version.mid(plus + 1).section(u'+', 0, 0);
        parts.build = versionNumber(build, version);
    }
    const qsizetype dash = main.indexOf(u'-');
    const QString core = dash < 0 ? main : main.left(dash);
    if (dash >= 0)
        parts.prerelease = main.mid(dash + 1);
    // The split keeps empty pieces, so an empty text, "1." and "1..2" all throw.
    for (const QString &piece : core.split(u'.'))
        parts.core.append(versionNumber(piece, version));
    return parts;
}

int comparePrereleases(const std::optional<QString> &a, const std::optional<QString> &b) {
    if (a == b)
        return 0;
    if (!a)
        return 1;
    if (!b)
        return -1;
    const QStringList left = a->split(u'.');
    const QStringList right = b->split(u'.');
    for (qsizetype i = 0; i < std::min(left.size(), right.size()); ++i) {
        // "beta.2" is older than "beta.10" because 2 and 10 compare by value. If only one side is
        // digits, both compare as text.
        const int order = isDigits(left[i]) && isDigits(right[i]) ? compareDigitStrings(left[i], right[i])
                                                                  : sign(left[i].compare(right[i]));
        if (order != 0)
            return order;
    }
    // All shared identifiers are equal here, so "beta" is older than "beta.1".
    return sign(left.size() - right.size());
}

int compareVersions(const QString &a, const QString &b) {
    // Both texts are parsed before any comparison, so a malformed one throws even when the first
    // numbers would have decided.
    const VersionParts x = versionParts(a);
    const VersionParts y = versionParts(b);
    for (int i = 0; i < 3; ++i) {
        const qint64 p = i < x.core.size() ? x.core[i] : 0;
        const qint64 q = i < y.core.size() ? y.core[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    const int pre = comparePrereleases(x.prerelease, y.prerelease);
    if (pre != 0)
        return pre;
    // A missing build counts as 0, so "1.2.3" equals "1.2.3+0".
    return x.build == y.build ? 0 : (x.build < y.build ? -1 : 1);
}

QString scopeReleaseNotes(const QString &body) {
    const qsizetype begin = body.indexOf(kNotesBegin);
    if (begin < 0)
        return body;
    const qsizetype from = begin + kNotesBegin.size();
    // The search starts after the begin marker, so an end marker standing earlier in the body is
    // ignored.
    const qsizetype end = body.indexOf(kNotesEnd, from);
    return end < 0 ? body.mid(from) : body.mid(from, end - from);
}

QStringList parseReleaseBody(const std::optional<QString> &body) {
    if (!body)
        return {};
    // The multiline option makes ^ and $ match at each line. A rule such as "---" is no bullet, as
    // no blank follows its first dash.
    static const QRegularExpression bullet(QStringLiteral("^[ \\t]*-[ \\t]+(.*)$"),
                                           QRegularExpression::MultilineOption);
    QStringList out;
    auto matches = bullet.globalMatch(scopeReleaseNotes(*body));
    while (matches.hasNext()) {
        const QString text = matches.next().captured(1).trimmed();
        if (!text.isEmpty())
            out.append(text);
    }
    return out;
}

} // namespace veltrin
