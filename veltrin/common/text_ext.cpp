#include "veltrin/common/text_ext.h"

#include "veltrin/common/logger.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>

namespace veltrin {

std::optional<QString> strictUtf8(const QByteArray &bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

namespace {

constexpr qsizetype kLabelMax = 64;
constexpr char32_t kRegionalOffset = 127397; // U+1F1E6 - 'A'

const QString &alphanumeric() {
    static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    return alphabet;
}

const QRegularExpression &flagEmoji() {
    static const QRegularExpression re(QStringLiteral("[\\x{1F1E6}-\\x{1F1FF}][\\x{1F1E6}-\\x{1F1FF}]"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &leadingFlag() {
    static const QRegularExpression re(QStringLiteral("^(?:") + flagEmoji().pattern() + QStringLiteral(")\\s*"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression &labelCounter() {
    static const QRegularExpression re(QStringLiteral("\\((\\d{1,9})\\)$"));
    return re;
}

const QRegularExpression &termSeparator() {
    static const QRegularExpression re(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

std::optional<QUrl> parseStrict(const QString &text) {
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

// "scheme://user@name:pass@host/" is no valid URL; read the inner "@" as
// part of the user info.
std::optional<QUrl> parseWithBareAtInUserInfo(const QString &text) {
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    if (schemeEnd < 0)
        return std::nullopt;
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = text.size();
    for (qsizetype i = authorityStart; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'/' || c == u'?' || c == u'#') {
            authorityEnd = i;
            break;
        }
    }
    const qsizetype lastAt = text.lastIndexOf(u'@', authorityEnd - 1);
    if (lastAt <= authorityStart)
        return std::nullopt;
    QString repaired = text.left(authorityStart);
    repaired += text.mid(authorityStart, lastAt - authorityStart).replace(u'@', QStringLiteral("%40"));
    repaired += text.mid(lastAt);
    return parseStrict(repaired);
}

} // namespace

std::optional<QUrl> webUri(const QString &text) {
    std::optional<QUrl> url = parseStrict(text);
    if (!url)
        url = parseWithBareAtInUserInfo(text);
    if (!url)
        return std::nullopt;
    const QString scheme = url->scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https") && scheme != QStringLiteral("ftp"))
        return std::nullopt;
    if (url->host().isEmpty())
        return std::nullopt;
    return url;
}

bool isUrl(const QString &text) { return webUri(text).has_value(); }

const QStringList &shareLinkSchemes() {
    static const QStringList schemes{
        QStringLiteral("hysteria"),  QStringLiteral("hysteria2"),
        QStringLiteral("hy2"),       QStringLiteral("hysteria2+realm"),
        QStringLiteral("hy2+realm"), QStringLiteral("tuic"),
        QStringLiteral("trojan"),    QStringLiteral("vless"),
        QStringLiteral("vmess"),     QStringLiteral("ss"),
        QStringLiteral("ssr"),       QStringLiteral("socks"),
        QStringLiteral("socks5"),    QStringLiteral("socks5h"),
        QStringLiteral("anytls"),    QStringLiteral("mierus"),
    };
    return schemes;
}

bool isShareLink(const QString &text) {
    const qsizetype at = text.indexOf(QStringLiteral("://"));
    if (at <= 0 || at + 3 >= text.size())
        return false;
    if (text.contains(u'\n'))
        return false;
    return shareLinkSchemes().contains(text.left(at).toLower());
}

QString urlFileName(const QString &text) {
    const QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return {};
    const QStringList segments = url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts);
    return segments.isEmpty() ? QString() : segments.last();
}

QString fileStem(const QString &text) {
    const qsizetype dot = text.lastIndexOf(u'.');
    if (dot <= 0)
        return text;
    return text.left(dot);
}

QString plainLabel(const QString &text) {
    QString label;
    label.reserve(text.size());
    for (const QChar c : text) {
        if (c != u'/' && c != u'\\' && c.category() != QChar::Other_Control)
            label += c;
    }
    return label.trimmed();
}

bool isSvg(const QString &text) {
    if (text.startsWith(QStringLiteral("data:")))
        return text.startsWith(QStringLiteral("data:image/svg+xml"));
    const QUrl url(text, QUrl::TolerantMode);
    const QString path = url.isValid() ? url.path(QUrl::FullyDecoded) : text;
    return path.toLower().endsWith(QStringLiteral(".svg"));
}

QString toMd5(const QString &text) {
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString take(const QString &text, qsizetype n) {
    if (n <= 0)
        return {};
    if (text.size() <= n)
        return text;
    if (text[n - 1].isHighSurrogate())
        --n;
    return text.left(n);
}

std::variant<QStringList, QString> splitByMultipleSeparators(const QString &text) {
    static const QRegularExpression separators(QStringLiteral("[, ;]+"));
    const QStringList pieces = text.split(separators, Qt::SkipEmptyParts);
    if (pieces.size() >= 2)
        return pieces;
    return text;
}

std::optional<QString> flagCountryCode(const QString &text) {
    const QRegularExpressionMatch match = flagEmoji().match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString code;
    for (char32_t cp : match.captured(0).toUcs4())
        code += QChar(char16_t(cp - kRegionalOffset));
    return code;
}

QString countryFlagEmoji(const QString &text) {
    const QString upper = text.toUpper();
    if (upper.size() != 2)
        return text;
    std::u32string out;
    for (QChar c : upper) {
        if (c < u'A' || c > u'Z')
            return text;
        out.push_back(char32_t(c.unicode()) + kRegionalOffset);
    }
    return QString::fromUcs4(out.data(), qsizetype(out.size()));
}

QString withoutLeadingFlag(const QString &text) {
    QString out = text;
    return out.remove(leadingFlag());
}

std::optional<QByteArray> getBase64(const QString &text) {
    static const QString marker = QStringLiteral("base64,");
    const qsizetype at = text.indexOf(marker);
    if (at < 0)
        return std::nullopt;
    QString data = text.mid(at + marker.size());
    const qsizetype lineEnd = data.indexOf(u'\n');
    if (lineEnd >= 0)
        data.truncate(lineEnd);
    if (data.endsWith(u'\r'))
        data.chop(1);
    if (data.isEmpty())
        return std::nullopt;
    // A character outside ASCII becomes "?" or a byte above 0x7F, neither of
    // which is Base64: the strict decoder refuses it.
    const auto decoded = QByteArray::fromBase64Encoding(data.toLatin1(), QByteArray::Base64Encoding |
                                                                             QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        commonPrint().log(QStringLiteral("invalid base64 data ") + QStringLiteral("Invalid Base64 encoding"),
                          LogLevel::debug);
        return std::nullopt;
    }
    return decoded.decoded;
}

QString takeFirstValid(const std::optional<QString> &text, const QList<std::optional<QString>> &candidates) {
    if (text && !text->trimmed().isEmpty())
        return text->trimmed();
    for (const auto &candidate : candidates)
        if (candidate && !candidate->trimmed().isEmpty())
            return candidate->trimmed();
    return {};
}

QString uniqueLabelFor(const QString &label, const QString &fallback,
                       const std::function<bool(const QString &)> &isTaken) {
    QString base = take(takeFirstValid(label.trimmed(), {fallback}), kLabelMax).trimmed();
    if (!isTaken(base))
        return base;
    qint64 counter = 0;
    const QRegularExpressionMatch match = labelCounter().match(base);
    if (match.hasMatch()) {
        counter = match.captured(1).toLongLong();
        base = base.left(match.capturedStart(0));
    }
    for (;;) {
        ++counter;
        const QString suffix = u'(' + QString::number(counter) + u')';
        const QString candidate = take(base, kLabelMax - suffix.size()) + suffix;
        if (!isTaken(candidate))
            return candidate;
    }
}

QString generateRandomSecret(int n) {
    QRandomGenerator *random = QRandomGenerator::system();
    return generateRandomSecret(n, [random] { return quint8(random->generate() & 0xFF); });
}

QString generateRandomSecret(int n, const std::function<quint8()> &randomByte) {
    if (n <= 0)
        return {};
    const int size = int(alphanumeric().size());
    const int limit = 256 - 256 % size;
    QString out;
    out.reserve(n);
    while (out.size() < n) {
        const int byte = randomByte();
        if (byte < limit)
            out += alphanumeric()[byte % size];
    }
    return out;
}

QString generateRandomString() {
    QRandomGenerator *random = QRandomGenerator::global();
    const int length = 20 + random->bounded(181);
    QString out;
    out.reserve(length);
    for (int i = 0; i < length; ++i) {
        if (random->bounded(2) == 0)
            out += alphanumeric()[random->bounded(int(alphanumeric().size()))];
        else
            out += QChar(char16_t(0x4E00 + random->bounded(20902)));
    }
    return out;
}

SearchQuery::SearchQuery(const QString &query) : terms_(query.toLower().split(termSeparator(), Qt::SkipEmptyParts)) {}

QString SearchQuery::textOf(const Fields &fields) {
    QStringList present;
    for (const auto &field : fields)
        if (field)
            present.append(*field);
    return present.join(u'\n').toLower();
}

bool SearchQuery::matchesText(const QString &lowerText) const {
    for (const QString &term : terms_)
        if (!lowerText.contains(term))
            return false;
    return true;
}

bool isBlank(QChar c) { return c.isSpace() || c == QChar(0xFEFF); }

QString trimBlanks(QStringView text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && isBlank(text[from]))
        ++from;
    while (to > from && isBlank(text[to - 1]))
        --to;
    return text.sliced(from, to - from).toString();
}

} // namespace veltrin
