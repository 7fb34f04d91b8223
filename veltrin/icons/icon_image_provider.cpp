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
void fitTo(QImage &image, const QSize &requested) {
    if (requested.isValid() && !requested.isEmpty() &&
        (image.width() > requested.width() || image.height() > requested.height()))
        image = image.scaled(requested, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
} // namespace

QImage IconImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize) {
    const QString source = QUrl::fromPercentEncoding(id.toUtf8());
    QImage image = decodedImageOf(source);
    if (image.isNull()) {
        // Dropped from the decoded pictures: decode the held bytes again.
        std::optional<QByteArray> bytes;
        if (iconSourceKindOf(source) == IconSourceKind::data)
            bytes = decodeIcon(source);
        else if (const auto held = remoteIcons().get(source); held && *held)
            bytes = **held;
        if (bytes)
            image = RemoteIcons::instance().decodeRemembering(source, *bytes);
    }
    fitTo(image, requestedSize);
    if (size)
        *size = image.size();
    return image;
}

void installIconProvider(QQmlEngine &engine) {
    if (!engine.imageProvider(QString::fromLatin1(kIconProviderId)))
        engine.addImageProvider(QString::fromLatin1(kIconProviderId), new IconImageProvider);
}

QCoro::Task<void> IconLoader::loadIcon(QPointer<IconLoader> self, QString source, quint64 run) {
    QCoro::Task<QImage> loading = RemoteIcons::instance().imageOf(source);
    const QImage image = co_await loading;
    if (self)
        self->finish(run, !image.isNull());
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

void IconLoader::componentComplete() {
    complete_ = true;
    start();
}

QString IconLoader::imageUrl() const { return status_ == Ready ? IconSources().url(source_) : QString(); }

void IconLoader::start() {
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

void IconLoader::finish(quint64 run, bool ok) {
    if (run != run_)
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
    static const QRegularExpression letter(QStringLiteral("[\\p{L}\\p{N}]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = letter.match(name);
    if (match.hasMatch())
        return match.captured(0).toUpper();
    if (name.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1);
}

} // namespace veltrin::icons
