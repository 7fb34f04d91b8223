#pragma once

// The page backdrop: a picture a subscription may give for the pages (its
// panel background) shown under a scrim of the page colour, behind the
// content and behind any glass. `PageBackdropScope.source` and
// `.opacityPercent` publish it above the application; a `PageBackdrop`
// below draws it. The picture is outside input: only an http or https
// address (fetched by the fetcher the application installs) or a local
// file inside the folder the application writes its pictures to is
// loaded, its bytes and pixel size are capped, it is decoded off the event
// loop, and a picture that fails shows nothing while the page works on.
// An animated picture shows its first frame only. The backdrops of all the
// pages share one fetch and one decoded picture of a source.

#include "veltrin/ui/scope.h"

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>
#include <functional>
#include <optional>
#include <variant>

namespace veltrin::glass {

// Where a backdrop source points, once checked.
struct BackdropSource {
    enum class Kind { none, remote, local, refused };
    Kind kind = Kind::none;
    QUrl url;       // remote
    QString path;   // local, canonical
    QString reason; // refused
};

struct BackdropLimits {
    qint64 maxBytes = 16 * 1024 * 1024;
    // Pixels on the longer side and in all.
    int maxSide = 8192;
    qint64 maxPixels = 24 * 1000 * 1000;
};

// http/https with a host: remote; an absolute path or file: URL whose
// canonical path lies inside `localRoot`: local; empty: none; anything else
// refused.
BackdropSource classifyBackdropSource(const QString &text, const QString &localRoot);

// The first frame of `bytes`, its size checked before it is decoded; an
// error text when the picture is too large, not a picture or broken.
std::variant<QImage, QString> decodeBackdrop(const QByteArray &bytes, const BackdropLimits &limits = {});

// The scrim's alpha: 1 - (opacityPercent clamped to 1..100) / 100.
double backdropScrimAlpha(int opacityPercent);

class PageBackdropScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PageBackdropScope is an attached type")
    QML_ATTACHED(veltrin::glass::PageBackdropScope)
    Q_PROPERTY(QString source READ ownSource WRITE setSource NOTIFY scopeChanged)
    Q_PROPERTY(int opacityPercent READ ownOpacityPercent WRITE setOpacityPercent NOTIFY scopeChanged)
    // A scope with a picture is above (one without is invisible).
    Q_PROPERTY(bool present READ present NOTIFY scopeChanged)
    Q_PROPERTY(QString pictureSource READ pictureSource NOTIFY scopeChanged)
    Q_PROPERTY(double scrimAlpha READ scrimAlpha NOTIFY scopeChanged)
public:
    explicit PageBackdropScope(QObject *owner);
    ~PageBackdropScope() override;
    static PageBackdropScope *qmlAttachedProperties(QObject *object);

    QString ownSource() const { return source_; }
    int ownOpacityPercent() const { return opacityPercent_; }
    void setSource(const QString &source);
    void setOpacityPercent(int percent);

    bool present() const;
    QString pictureSource() const;
    double scrimAlpha() const;
    // The colour with its alpha set to the scrim's (surfaces that must
    // match the scrimmed page).
    Q_INVOKABLE QColor scrimOf(const QColor &color) const;

signals:
    void scopeChanged();

protected:
    QVariant fallback() const override { return {}; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit scopeChanged(); }

private:
    void republish();
    QString source_;
    int opacityPercent_ = 8;
};

// Draws the nearest scope's picture scaled to cover the item, centred,
// under a vertical scrim of `color` (alpha scrimAlpha at the top,
// scrimAlpha - 0.04 at the bottom). Takes no input.
class PageBackdrop : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
public:
    enum class Status { None, Loading, Ready, Failed };
    Q_ENUM(Status)

    // Fetches an http/https address, at most `maxBytes`; calls `done` on
    // the event loop's thread with the body, or none on any failure.
    // Installed by the application (over its own HTTP client); without one
    // a web address shows nothing.
    using Fetcher =
        std::function<void(const QUrl &, qint64 maxBytes, std::function<void(std::optional<QByteArray>)> done)>;
    static void setFetcher(Fetcher fetcher);
    // The folder the application writes backdrop pictures to (local files
    // elsewhere are refused).
    static void setLocalRoot(const QString &root);
    static void setLimits(const BackdropLimits &limits);

    explicit PageBackdrop(QQuickItem *parent = nullptr);
    ~PageBackdrop() override;
    QColor color() const { return color_; }
    void setColor(const QColor &color);
    Status status() const { return status_; }
    const QImage &picture() const { return picture_; }

signals:
    void colorChanged();
    void statusChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    void sourceChanged();
    void finish(quint64 generation, const std::variant<QImage, QString> &result);
    // The shared load of `source` ended: every backdrop waiting for it shows it.
    static void deliver(const QString &source, const std::variant<QImage, QString> &result);
    static void deliverWhenDone(const QString &source, QFuture<std::variant<QImage, QString>> loading);
    void show(const QImage &image);
    void release();
    void setStatus(Status status);

    PageBackdropScope *scope_;
    QString loadedSource_;
    quint64 generation_ = 0;
    QColor color_ = Qt::transparent;
    Status status_ = Status::None;
    QImage picture_;
    bool pictureDirty_ = false;
    // The shared source this backdrop counts among the users of.
    QString held_;
};

} // namespace veltrin::glass
