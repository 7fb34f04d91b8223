/*
 * Loads icons for QML items and serves the pictures under image addresses. IconLoader starts a run
 * for its source, takes pictures from RemoteIcons as they arrive and turns Ready; imageUrl() then
 * gives an address that IconImageProvider turns back into the source to find the decoded picture.
 * The run number keeps a superseded load from touching the current state.
 */
#include "veltrin/icons/icon_image_provider.h"

#include "veltrin/icons/icon_bytes_cache.h"
#include "veltrin/icons/remote_icons.h"

#include <QPointer>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUrl>

namespace veltrin::icons {

namespace {
// Only shrinks, keeping the proportions: 100x50 asked for at 32x32 becomes 32x16, while 16x16
// stays as it is.
void fitTo(QImage &image, const QSize &requested) {
    if (requested.isValid() && !requested.isEmpty() &&
        (image.width() > requested.width() || image.height() > requested.height()))
        image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

QImage IconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    // The source is percent-encoded; a literal "?" starts the revision.
    const QString source = QUrl::fromPercentEncoding(id.section(u'?', 0, 0).toUtf8());
    QImage image = decodedImageOf(source);
    if (image.isNull()) {
        // Dropped from the decoded pictures: decode the held bytes again.
        std::optional<QByteArray> bytes;
        // A data source carries its own bytes; any other must still be held, since nothing is
        // fetched here. A held entry may itself be empty, hence the two tests. Without bytes the
        // null image is returned.
        if (iconSourceKindOf(source) == IconSourceKind::data)
            bytes = decodeIcon(source);
        else if (const auto held = remoteIcons().get(source); held && *held)
            bytes = **held;
        // On the icons' pool, never on the image reader's own thread.
        if (bytes)
            image = RemoteIcons::instance().decodeOnPool(source, *bytes).result();
    }
    fitTo(image, requestedSize);
    if (size)
        *size = image.size();
    return image;
}

// The engine takes ownership of the provider; a second call for the same engine adds nothing.
void installIconProvider(QQmlEngine &engine) {
    if (!engine.imageProvider(QString::fromLatin1(kIconProviderId)))
        engine.addImageProvider(QString::fromLatin1(kIconProviderId), new IconImageProvider);
}

// Takes a QPointer rather than using `this`, because the loader may be destroyed while the
// coroutine waits for a picture.
QCoro::Task<void> IconLoader::loadIcon(QPointer<IconLoader> self, QString source, quint64 run) {
    bool shown = false;
    QCoro::AsyncGenerator<QImage> images = RemoteIcons::instance().imagesOf(source);
    QCORO_FOREACH(const QImage &image, images) {
        Q_UNUSED(image);
        // A later source, or no loader: the rest is not wanted.
        if (!self || self->run_ != run)
            co_return;
        self->show(shown);
        shown = true;
    }
    if (self)
        self->finish(run, shown);
}

IconLoader::IconLoader(QObject *parent) : QObject(parent) {}

IconLoader::~IconLoader() = default;

void IconLoader::setSource(const QString &source) {
    if (source == source_)
        return;
    source_ = source;
    emit sourceChanged();
    if (complete_)
        start();
}

// Until now setSource() has only stored the value, so the initial properties lead to a single
// start.
void IconLoader::componentComplete() {
    complete_ = true;
    start();
}

QString IconLoader::imageUrl() const {
    if (status_ != Ready)
        return {};
    const QString url = IconSources().url(source_);
    return revision_ > 0 ? url + QStringLiteral("?r=") + QString::number(revision_) : url;
}

void IconLoader::start() {
    // Raised before the empty test, so that clearing the source also ends an older run.
    const quint64 run = ++run_; // a later source supersedes this run
    if (source_.isEmpty()) {
        status_ = None;
        emit statusChanged();
        return;
    }
    if (!decodedImageOf(source_).isNull()) {
        status_ = Ready;
        emit statusChanged();
        return;
    }
    status_ = Loading;
    emit statusChanged();
    QCoro::Task<void> loading = loadIcon(QPointer<IconLoader>(this), source_, run);
    Q_UNUSED(loading);
}

void IconLoader::show(bool again) {
    // A picture that replaces the shown one comes under an address no
    // Image has held before.
    static quint64 revisions = 0;
    // The counter is shared by the loaders, so two of them with the same source never give
    // different pictures the same revision.
    if (again)
        revision_ = ++revisions;
    status_ = Ready;
    emit statusChanged();
}

void IconLoader::finish(quint64 run, bool ok) {
    // After a shown picture the status is already Ready, so only a run that brought none has
    // something to report, as Failed.
    if (run != run_ || (ok && status_ == Ready))
        return;
    status_ = ok ? Ready : Failed;
    emit statusChanged();
}

QString IconSources::url(const QString &source) const {
    if (source.isEmpty())
        return {};
    return QStringLiteral("image://") + QString::fromLatin1(kIconProviderId) + u'/' +
           QString::fromLatin1(QUrl::toPercentEncoding(source));
}

QString IconSources::monogramOf(const QString &name) const {
    // Takes the first letter or digit wherever it stands: "- tokyo" gives "T".
    static const QRegularExpression letter(QStringLiteral("[\\p{L}\\p{N}]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = letter.match(name);
    if (match.hasMatch())
        return match.captured(0).toUpper();
    if (name.isEmpty())
        return {};
    // With no letter or digit, the first whole grapheme is taken, so an emoji of several code
    // units is not cut apart.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

} // namespace veltrin::icons
