#pragma once

// The announcement card's text: a provider's announcement with its web
// links picked out by our own builder, shown as rich text whose every
// outside character is escaped. A link is "http://" or "https://" and what
// follows up to white space, "<", ">", a double quote, the "…" that ends a
// shortened announcement, or the end; closing punctuation (". , ; : ! ? )")
// stays plain text after it. Links open only through the confirming
// "External link" dialog, and only for http and https.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veltrin::views {

struct AnnouncementSpan {
    QString text;
    bool link = false;

    bool operator==(const AnnouncementSpan &) const = default;
};

// The text as plain and link spans in order; no empty spans.
QList<AnnouncementSpan> announcementSpans(const QString &text);

// The spans as rich text: plain runs with their emoji in the emoji font,
// each link an anchor whose target is its index among the links, in the
// link colour and underlined.
QString announcementMarkup(const QList<AnnouncementSpan> &spans, const QColor &linkColor);

// For QML: `text` in, `markup` out; `linkOf(anchor)` gives back the link
// of an activated anchor ("" for anything else).
class AnnouncementText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    Q_PROPERTY(QString markup READ markup NOTIFY markupChanged)
    Q_PROPERTY(int linkCount READ linkCount NOTIFY markupChanged)
public:
    explicit AnnouncementText(QObject *parent = nullptr) : QObject(parent) {}

    QString text() const { return text_; }
    void setText(const QString &text);
    QColor linkColor() const { return linkColor_; }
    void setLinkColor(const QColor &color);
    QString markup() const { return markup_; }
    int linkCount() const { return int(links_.size()); }

    Q_INVOKABLE QString linkOf(const QString &anchor) const;

signals:
    void textChanged();
    void linkColorChanged();
    void markupChanged();

private:
    void rebuild();

    QString text_;
    QColor linkColor_;
    QString markup_;
    QStringList links_;
};

} // namespace veltrin::views
