#include "veltrin/views/dashboard/announcement_text.h"

#include "veltrin/ui/fonts.h"

#include <QRegularExpression>

namespace veltrin::views {

namespace {

// Case-sensitive; U+2026 is the ellipsis a cut announcement ends with, so
// a link cut short never swallows it. White space is Unicode's: an
// ideographic or no-break space ends a link like an ASCII one.
const QRegularExpression &linkPattern() {
    static const QRegularExpression pattern(QStringLiteral("https?://[^\\s<>\"\u2026]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool closesSentence(QChar c) {
    switch (c.unicode()) {
    case '.':
    case ',':
    case ';':
    case ':':
    case '!':
    case '?':
    case ')':
        return true;
    default:
        return false;
    }
}

} // namespace

QList<AnnouncementSpan> announcementSpans(const QString &text) {
    QList<AnnouncementSpan> spans;
    qsizetype position = 0;
    QRegularExpressionMatchIterator matches = linkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const qsizetype start = match.capturedStart();
        // The next match starts after this one's end, which is where the
        // trimmed punctuation also ends: it joins the following plain text.
        qsizetype length = match.capturedLength();
        while (length > 0 && closesSentence(text.at(start + length - 1)))
            --length;
        if (start > position)
            spans.append({text.mid(position, start - position), false});
        spans.append({text.mid(start, length), true});
        position = start + length;
    }
    if (position < text.size())
        spans.append({text.mid(position), false});
    return spans;
}

QString announcementMarkup(const QList<AnnouncementSpan> &spans, const QColor &linkColor) {
    QString out;
    const QString color = linkColor.name(QColor::HexRgb);
    int link = 0;
    for (const AnnouncementSpan &span : spans) {
        if (!span.link) {
            out += emojiMarkup(span.text);
            continue;
        }
        out += QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:underline\">")
                   .arg(QString::number(link++), color) +
               span.text.toHtmlEscaped() + QStringLiteral("</a>");
    }
    return out;
}

void AnnouncementText::setText(const QString &text) {
    if (text == text_)
        return;
    text_ = text;
    emit textChanged();
    rebuild();
}

void AnnouncementText::setLinkColor(const QColor &color) {
    if (color == linkColor_)
        return;
    linkColor_ = color;
    emit linkColorChanged();
    rebuild();
}

QString AnnouncementText::linkOf(const QString &anchor) const {
    bool ok = false;
    const int index = anchor.toInt(&ok);
    return ok && index >= 0 && index < links_.size() ? links_.at(index) : QString();
}

void AnnouncementText::rebuild() {
    const QList<AnnouncementSpan> spans = announcementSpans(text_);
    links_.clear();
    for (const AnnouncementSpan &span : spans) {
        if (span.link)
            links_.append(span.text);
    }
    markup_ = announcementMarkup(spans, linkColor_);
    emit markupChanged();
}

} // namespace veltrin::views
