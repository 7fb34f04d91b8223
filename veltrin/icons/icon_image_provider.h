#pragma once

// Icons for QML. An IconLoader fetches and decodes a source (off the event
// loop) and only then gives the image address ("image://icons/" + the
// source, percent-encoded), so that a failure never reaches an Image (the
// view shows its fallback instead) and the Image finds the decoded picture
// at once. An expired copy on disk shows at once; when the fresh download
// brings another picture, the address gains a revision ("?r=" + a count)
// so that the Image asks again. The provider serves pictures decoded so
// far, decoding held bytes again (on the icons' pool) when a picture was
// dropped; it never fetches.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickImageProvider>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

class QQmlEngine;

namespace veltrin::icons {

inline constexpr char kIconProviderId[] = "icons";

class IconImageProvider : public QQuickImageProvider {
public:
    IconImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// Adds the provider to an engine (once per engine).
void installIconProvider(QQmlEngine &engine);

class IconLoader : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    // Empty until the picture is decoded.
    Q_PROPERTY(QString imageUrl READ imageUrl NOTIFY statusChanged)
public:
    enum Status { None, Loading, Ready, Failed };
    Q_ENUM(Status)

    explicit IconLoader(QObject *parent = nullptr);
    ~IconLoader() override;

    QString source() const { return source_; }
    void setSource(const QString &source);
    Status status() const { return status_; }
    QString imageUrl() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void sourceChanged();
    void statusChanged();

private:
    void start();
    void show(bool again);
    void finish(quint64 run, bool ok);
    static QCoro::Task<void> loadIcon(QPointer<IconLoader> self, QString source, quint64 run);

    QString source_;
    Status status_ = None;
    quint64 run_ = 0;
    quint64 revision_ = 0;
    bool complete_ = false;
};

// Pure helpers for the icon views.
class IconSources : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit IconSources(QObject *parent = nullptr) : QObject(parent) {}

    // The image address of a source; empty for an empty source.
    Q_INVOKABLE QString url(const QString &source) const;
    // The group monogram: the first letter or digit, upper-cased; else the
    // first character as the user sees it; empty for an empty name.
    Q_INVOKABLE QString monogramOf(const QString &name) const;
};

} // namespace veltrin::icons
