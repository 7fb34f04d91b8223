/*
 * Picks the file name out of a Content-Disposition header value. A small hand-written scanner
 * splits the text after the first semicolon into a map keyed by lower-case parameter name, and the
 * public function then looks up "filename*" before "filename". Nothing is kept between calls, and
 * malformed input is not reported: it yields fewer parameters or no name.
 */
#include "veltrin/http/content_disposition.h"

#include <QMap>
#include <QUrl>

namespace veltrin::http {

namespace {

// Parameters of a header value "type; a=b; c=\"d;e\"" by lower-case name.
QMap<QString, QString> dispositionParameters(const QString &header) {
    QMap<QString, QString> out;
    qsizetype i = header.indexOf(QLatin1Char(';'));
    if (i < 0)
        return out;
    ++i;
    const qsizetype n = header.size();
    while (i < n) {
        while (i < n &&
               (header[i] == QLatin1Char(' ') || header[i] == QLatin1Char('\t') || header[i] == QLatin1Char(';')))
            ++i;
        const qsizetype nameStart = i;
        while (i < n && header[i] != QLatin1Char('=') && header[i] != QLatin1Char(';'))
            ++i;
        const QString name = header.mid(nameStart, i - nameStart).trimmed().toLower();
        QString value;
        if (i < n && header[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && header[i] == QLatin1Char(' '))
                ++i;
            if (i < n && header[i] == QLatin1Char('"')) {
                ++i;
                while (i < n && header[i] != QLatin1Char('"')) {
                    // A backslash makes the next character literal, so "a\"b" gives a"b; a
                    // backslash that is the last character of the header is kept itself.
                    if (header[i] == QLatin1Char('\\') && i + 1 < n)
                        ++i;
                    value += header[i++];
                }
                // With no closing quote this leaves i at n + 1, so the loops here must test i < n,
                // not i != n.
                ++i; // closing quote
                while (i < n && header[i] != QLatin1Char(';'))
                    ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < n && header[i] != QLatin1Char(';'))
                    ++i;
                value = header.mid(valueStart, i - valueStart).trimmed();
            }
        }
        // The first of two parameters with the same name wins.
        if (!name.isEmpty() && !out.contains(name))
            out.insert(name, value);
    }
    return out;
}

} // namespace

std::optional<QString> getFileNameForDisposition(const std::optional<QString> &header) {
    if (!header)
        return std::nullopt;
    const QMap<QString, QString> parameters = dispositionParameters(*header);
    if (const auto extended = parameters.find(QStringLiteral("filename*")); extended != parameters.end()) {
        // charset "'" [language] "'" value: the language tag between the two
        // apostrophes may be present ("UTF-8'en'%C3%A9.yaml") or empty.
        const qsizetype first = extended->indexOf(QLatin1Char('\''));
        const qsizetype second = first < 0 ? -1 : extended->indexOf(QLatin1Char('\''), first + 1);
        // Without both apostrophes the extended value is not used and the lookup goes on to the
        // plain name.
        if (second >= 0) {
            QString value = extended->mid(second + 1);
            // UTF-8''a''b gives a. The cut comes before the percent-decoding, so an encoded %27%27
            // stays in the name.
            if (const qsizetype further = value.indexOf(QStringLiteral("''")); further >= 0)
                value.truncate(further);
            return QUrl::fromPercentEncoding(value.toUtf8());
        }
    }
    if (const auto plain = parameters.find(QStringLiteral("filename")); plain != parameters.end())
        return *plain;
    return std::nullopt;
}

} // namespace veltrin::http
