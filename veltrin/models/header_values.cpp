#include "veltrin/models/header_values.h"

#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace veltrin::headervalues {

std::optional<qint64> parseInteger(const QString &text) {
    QStringView rest(text);
    bool negative = false;
    if (rest.startsWith(u'+') || rest.startsWith(u'-')) {
        negative = rest.front() == u'-';
        rest = rest.mid(1);
    }
    int base = 10;
    if (rest.size() > 2 && rest[0] == u'0' && (rest[1] == u'x' || rest[1] == u'X')) {
        base = 16;
        rest = rest.mid(2);
    }
    if (rest.isEmpty())
        return std::nullopt;
    for (QChar c : rest) {
        const bool ok = base == 10 ? c.isDigit() && c.unicode() < 128 : QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok)
            return std::nullopt;
    }
    bool ok = false;
    const quint64 magnitude = rest.toULongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    if (negative) {
        if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1)
            return std::nullopt;
        return qint64(0 - magnitude);
    }
    if (magnitude > quint64(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return qint64(magnitude);
}

std::optional<double> parseDouble(const QString &text) {
    static const QRegularExpression decimal(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$)"));
    static const QRegularExpression special(QStringLiteral(R"(^([+-]?)(NaN|Infinity)$)"));
    if (decimal.match(text).hasMatch()) {
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (ok)
            return value;
        // Beyond the range of doubles: an infinity of that sign.
        return text.startsWith(u'-') ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    }
    const auto m = special.match(text);
    if (m.hasMatch()) {
        if (m.captured(2) == QLatin1String("NaN"))
            return std::numeric_limits<double>::quiet_NaN();
        return m.captured(1) == QLatin1String("-") ? -std::numeric_limits<double>::infinity()
                                                   : std::numeric_limits<double>::infinity();
    }
    return std::nullopt;
}

std::optional<double> parseFiniteDouble(const QString &text) {
    const auto value = parseDouble(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

namespace {

std::optional<QUrl> asWebUrl(const QUrl &url) {
    if (!url.isValid())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("ftp"))
        return std::nullopt;
    if (url.host().isEmpty())
        return std::nullopt;
    return url;
}

// "user@x:pass@host" -> "user%40x:pass@host" within the authority.
QString escapeInnerAts(const QString &text) {
    const qsizetype start = text.indexOf(QLatin1String("://"));
    if (start < 0)
        return text;
    const qsizetype authorityStart = start + 3;
    qsizetype authorityEnd = text.size();
    for (qsizetype i = authorityStart; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'/' || c == u'?' || c == u'#') {
            authorityEnd = i;
            break;
        }
    }
    QString authority = text.mid(authorityStart, authorityEnd - authorityStart);
    const qsizetype lastAt = authority.lastIndexOf(u'@');
    if (lastAt <= 0)
        return text;
    QString userInfo = authority.left(lastAt);
    userInfo.replace(u'@', QLatin1String("%40"));
    return text.left(authorityStart) + userInfo + authority.mid(lastAt) + text.mid(authorityEnd);
}

} // namespace

std::optional<QUrl> webUri(const QString &text) {
    const QUrl first(text, QUrl::StrictMode);
    if (first.isValid())
        return asWebUrl(first);
    return asWebUrl(QUrl(escapeInnerAts(text), QUrl::StrictMode));
}

bool isUrl(const QString &text) { return webUri(text).has_value(); }

bool isOpenableLink(const QString &text) {
    const auto url = webUri(text);
    if (!url)
        return false;
    const QString scheme = url->scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString takeFirstValid(const std::optional<QString> &text, const QList<std::optional<QString>> &candidates) {
    if (text && !text->trimmed().isEmpty())
        return text->trimmed();
    for (const auto &candidate : candidates) {
        if (candidate && !candidate->trimmed().isEmpty())
            return candidate->trimmed();
    }
    return {};
}

namespace {

constexpr qsizetype kMaxLabel = 64;

// The first n UTF-16 units, never ending in half a surrogate pair.
QString cut(const QString &text, qsizetype n) {
    if (text.size() <= n)
        return text;
    if (n > 0 && text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

} // namespace

QString uniqueLabelFor(const QString &label, const QString &fallback,
                       const std::function<bool(const QString &)> &isTaken) {
    QString candidate = label.trimmed();
    if (candidate.isEmpty())
        candidate = fallback.trimmed();
    candidate = cut(candidate, kMaxLabel).trimmed();
    if (!isTaken(candidate))
        return candidate;
    static const QRegularExpression counter(QStringLiteral(R"(\((\d{1,9})\)$)"));
    QString base = candidate;
    qint64 n = 0;
    const auto m = counter.match(candidate);
    if (m.hasMatch()) {
        base = candidate.left(m.capturedStart());
        n = m.captured(1).toLongLong();
    }
    while (true) {
        ++n;
        const QString suffix = u'(' + QString::number(n) + u')';
        const QString attempt = cut(base, kMaxLabel - suffix.size()) + suffix;
        if (!isTaken(attempt))
            return attempt;
    }
}

} // namespace veltrin::headervalues
