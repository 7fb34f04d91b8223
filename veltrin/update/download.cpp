/*
 * Fetches update files into a cache with one directory ("slot") per release and tidies that cache.
 * receive() does the network part for both checksum and update file; download() writes into a
 * random ".partial-" directory inside the slot, and keep() moves the file up into the slot once
 * the caller has checked its hash. purge() and removeStaleUpdates() remove what other releases
 * left. Links found at the root, slot or entry paths are removed rather than followed, so that
 * deleting stays inside the cache.
 */
#include "veltrin/update/download.h"

#include "veltrin/common/file_ext.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/worker.h"
#include "veltrin/desktop/version_text.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/qt_transport.h"
#include "veltrin/http/request.h"
#include "veltrin/update/update_text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

namespace veltrin {

namespace {

using http::HttpClientException;

// Five redirects are followed, which makes six requests at most; a redirect in the sixth answer
// fails.
constexpr int kMaxDownloadRedirects = 5;
// In bytes. A checksum file of exactly 4096 bytes still passes, one of 4097 does not.
constexpr qint64 kChecksumFileLimit = 4096;

// Matches "1.5.0" and "1.5.0-rc.1", but not "1.5" or "1.5.0+7". A match holds no slash, so it can
// serve as a directory name.
const QRegularExpression &versionSlotPattern() {
    static const QRegularExpression p =
        updatetext::anchored(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+(-[0-9A-Za-z]+(\\.[0-9A-Za-z]+)*)?"));
    return p;
}

// 8 bytes from the system's secure generator as 16 lower-case hex digits.
QString randomSlotName() {
    unsigned char bytes[8];
    // RAND_bytes answers 1 only on success. Otherwise the system generator fills the same 8 bytes
    // as two 32-bit numbers.
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes), 2);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), sizeof bytes).toHex());
}

QString osErrorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Looks at the path without following links: a link is deleted (the link,
// not what it names). True when a real directory is there.
bool isRealDirectory(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Any failed lstat, such as for a missing path, counts as no directory.
    if (::lstat(native.constData(), &info) != 0)
        return false;
    if (S_ISLNK(info.st_mode)) {
        ::unlink(native.constData());
        return false;
    }
    return S_ISDIR(info.st_mode);
}

// mkdir fails when anything already has the name, even a link, so success means a new directory
// that only the owner can enter.
void makePrivateDirectory(const QString &path) {
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        throw FileSystemException(QStringLiteral("Create directory"), path, osErrorText(errno));
}

// With 1.4.0 running, slot 1.5.0 is newer and slot 1.4.0 is not. Names that are not versions, such
// as random slots, are never newer.
bool isNewerSlot(const QString &name, const QString &runningVersion) {
    if (!versionSlotPattern().match(name).hasMatch())
        return false;
    try {
        return compareVersions(name, runningVersion) > 0;
    } catch (const VersionFormatException &) {
        return false;
    }
}

QStringList entriesOf(const QString &directory) {
    // Hidden is needed to see the ".partial-" directories, System to see broken links. A missing
    // directory gives an empty list.
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Stops the running exchange when the caller cancels or a wait runs out.
class ExchangeWatch {
public:
    explicit ExchangeWatch(http::CancelToken cancel) : cancel_(std::move(cancel)) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            timedOut_ = true;
            stop();
        });
        // The callbacks here capture `this`, so the destructor must take the listener out of the
        // token, which may outlive this object.
        listener_ = cancel_.addListener([this] { stop(); });
    }
    ~ExchangeWatch() {
        if (listener_ >= 0)
            cancel_.removeListener(listener_);
    }
    // A cancel that came before the exchange was known is made up for here. Null detaches the
    // watch, after which stop() does nothing.
    void watch(http::HttpExchange *exchange) {
        exchange_ = exchange;
        if (cancel_.isCancelled())
            stop();
    }
    // Starting a running timer begins the wait anew, so a limit covers one wait and not the whole
    // transfer.
    void arm(std::chrono::milliseconds limit) { timer_.start(limit); }
    void disarm() { timer_.stop(); }
    bool timedOut() const { return timedOut_; }

private:
    void stop() {
        if (exchange_)
            exchange_->abort();
    }

    http::CancelToken cancel_;
    QTimer timer_;
    int listener_ = -1;
    http::HttpExchange *exchange_ = nullptr;
    bool timedOut_ = false;
};

[[noreturn]] void throwCancelled() {
    throw HttpClientException(HttpClientException::Kind::cancelled, QStringLiteral("The request was cancelled"));
}

// What a failed send or receive becomes: the update's own failures,
// programming errors and cancellations pass; everything else is `network`
// with the failure's text.
[[noreturn]] void rethrowTransferFailure(std::exception_ptr failure, const ExchangeWatch &watch,
                                         const http::CancelToken &cancel, std::chrono::milliseconds limit) {
    // Cancel and timeout both abort the exchange, and the wait then fails with an error that no
    // longer tells why. The two flags are therefore asked before the failure itself, and a cancel
    // wins over a timeout. A limit of 1500 ms reads "1.5 s".
    if (cancel.isCancelled())
        throwCancelled();
    if (watch.timedOut())
        throw UpdateException(UpdateErrorKind::network, QStringLiteral("No answer within ") +
                                                            QString::number(limit.count() / 1000.0) +
                                                            QStringLiteral(" s"));
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateException &) {
        throw;
    } catch (const std::logic_error &) {
        throw;
    } catch (const HttpClientException &error) {
        if (error.kind() == HttpClientException::Kind::cancelled)
            throw;
        throw UpdateException(UpdateErrorKind::network, error.message());
    } catch (const std::exception &error) {
        throw UpdateException(UpdateErrorKind::network, QString::fromUtf8(error.what()));
    } catch (...) {
        throw UpdateException(UpdateErrorKind::network, QStringLiteral("unknown failure"));
    }
}

// Both lambdas ask http::request() at each decision instead of keeping an answer from the time the
// transport was made.
std::shared_ptr<http::HttpTransport> applicationTransport() {
    http::QtTransportOptions options;
    options.proxyDecision = [](const QUrl &url) { return http::request().findProxy(url); };
    options.allowBadCertificate = [](const QSslCertificate &certificate, const QString &host, int port) {
        return http::request().allowBadCertificate(certificate, host, port);
    };
    return std::make_shared<http::QtHttpTransport>(options);
}

} // namespace

// A link to a directory is unlinked like a file, because lstat does not follow it. A missing path
// and failed deletions are ignored, so callers can use this while handling another error.
void deleteUpdateEntryQuietly(const QString &path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        QDir(path).removeRecursively(); // removes links inside, never follows them
    else
        ::unlink(native.constData());
}

// Without a transport the application's own is used; passing one replaces the network.
UpdateDownloader::UpdateDownloader(std::function<QString()> cacheRoot, std::shared_ptr<http::HttpTransport> transport,
                                   UpdateDownloadTimeouts timeouts)
    : cacheRoot_(std::move(cacheRoot)), transport_(transport ? std::move(transport) : applicationTransport()),
      timeouts_(timeouts) {}

QString UpdateDownloader::slotDir(const QString &slot) {
    // These names would lead to the root itself, out of it, or deeper than one level.
    if (slot.isEmpty() || slot.contains(QLatin1Char('/')) || slot == QStringLiteral(".") ||
        slot == QStringLiteral(".."))
        throw std::invalid_argument("not an update slot name: " + slot.toStdString());
    const QString root = cacheRoot_();
    // Called for its side effect: a link at the root, and below at the slot, is removed before the
    // path is used. The answer is ignored, since the directory may not exist yet.
    isRealDirectory(root);
    const QString dir = root + QLatin1Char('/') + slot;
    isRealDirectory(dir);
    return dir;
}

QString UpdateDownloader::fileOf(const UpdateAsset &asset, const QString &slot) {
    return slotDir(slot) + QLatin1Char('/') + asset.name;
}

// Follows redirects to a 200 answer, then passes the body to the sink chunk by chunk and answers
// the byte count. Arguments are taken by value because the coroutine outlives the call that
// started it.
QCoro::Task<qint64> UpdateDownloader::receive(QUrl url, http::CancelToken cancel, QSet<QString> hosts, qint64 limit,
                                              std::function<void(const QByteArray &)> sink, UpdateProgress progress,
                                              std::optional<qint64> total) {
    ExchangeWatch watch(cancel);
    std::unique_ptr<http::HttpExchange> exchange;
    http::HttpResponseHead head;
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        // Checked on each pass, so a redirect target is tested against the hosts before any
        // request goes to it.
        if (!isAllowedUpdateUri(current, hosts))
            throw UpdateException(UpdateErrorKind::untrustedHost, http::redactedUrl(current));
        http::HttpRequest request;
        request.url = current;
        // The bytes hashed must be the bytes served: no transfer encoding.
        request.headers.set(QStringLiteral("accept-encoding"), QStringLiteral("identity"));
        std::exception_ptr failure;
        try {
            exchange = transport_->start(request);
            watch.watch(exchange.get());
            // This limit covers the wait for the response head, and each redirect gets it anew.
            watch.arm(timeouts_.connect);
            QCoro::Task<http::HttpResponseHead> heading = exchange->head();
            head = co_await heading;
            watch.disarm();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure)
            rethrowTransferFailure(failure, watch, cancel, timeouts_.connect);
        // Only 200 carries the file. Other answers below 300, such as 204, fail below with their
        // status in the text.
        if (head.status == 200)
            break;
        // The watch holds a plain pointer. It is detached before the exchange is destroyed, or a
        // later cancel would abort a dead object.
        watch.watch(nullptr);
        exchange->abort();
        exchange.reset();
        const QStringList locations = head.headers.values(QStringLiteral("location"));
        if (locations.size() > 1)
            throw HttpClientException(HttpClientException::Kind::badResponse,
                                      QStringLiteral("More than one location header from ") +
                                          http::redactedUrl(current));
        if (head.status < 300 || head.status > 399 || locations.isEmpty())
            throw UpdateException(UpdateErrorKind::network, QStringLiteral("HTTP ") + QString::number(head.status));
        if (redirects >= kMaxDownloadRedirects)
            throw UpdateException(UpdateErrorKind::network, QStringLiteral("too many redirects"));
        // A relative location resolves against the address just asked: "/files/a" keeps scheme and
        // host.
        current = current.resolved(QUrl(locations.first().trimmed()));
    }

    // An announced length over the limit is refused before any body is read. The count in the loop
    // covers a length that is absent or too low.
    const std::optional<qint64> declared = http::contentLengthOf(head.headers);
    if (declared && *declared > limit) {
        exchange->abort();
        throw UpdateException(UpdateErrorKind::tooLarge, QString::number(*declared));
    }
    qint64 count = 0;
    std::exception_ptr failure;
    try {
        while (true) {
            // Armed again for each chunk, so a slow but steady transfer is not cut off.
            watch.arm(timeouts_.receive);
            QCoro::Task<std::optional<QByteArray>> next = exchange->nextChunk();
            const std::optional<QByteArray> chunk = co_await next;
            watch.disarm();
            // A chunk may still arrive together with a cancel; it must not reach the sink.
            if (cancel.isCancelled())
                throwCancelled();
            if (!chunk)
                break;
            count += chunk->size();
            // Tested before the sink is called, so the sink never gets more than `limit` bytes in
            // total.
            if (count > limit) {
                exchange->abort();
                throw UpdateException(UpdateErrorKind::tooLarge, QString::number(count));
            }
            sink(*chunk);
            // The size known from the release goes before the length the server declared; with
            // neither, the total is unknown.
            if (progress)
                progress(count, total ? total : declared);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        rethrowTransferFailure(failure, watch, cancel, timeouts_.receive);
    co_return count;
}

// The result still lies in its partial directory and is not checked against a checksum. The caller
// hashes it, then calls keep() or deletes that directory.
QCoro::Task<QString> UpdateDownloader::download(UpdateAsset asset, http::CancelToken cancel, UpdateProgress progress,
                                                QString slot) {
    const QString dir = slotDir(slot);
    QString partial;
    QString path;
    std::unique_ptr<QFile> file;
    std::exception_ptr failure;
    try {
        // The root comes before the slot that lies in it. Random names below let two runs in one
        // slot write side by side.
        ensurePrivateDir(QFileInfo(dir).absolutePath());
        ensurePrivateDir(dir);
        partial = dir + QStringLiteral("/.partial-") + randomSlotName();
        makePrivateDirectory(partial);
        path = partial + QLatin1Char('/') + asset.name;
        file = std::make_unique<QFile>(path);
        // NewOnly refuses a file that already exists. Unbuffered lets a full disk show at the
        // write that meets it.
        if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered,
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            throw FileSystemException(QStringLiteral("Open"), path, file->errorString());
        QFile *out = file.get();
        auto sink = [out](const QByteArray &chunk) {
            if (out->write(chunk) != chunk.size())
                throw FileSystemException(QStringLiteral("Write"), out->fileName(), out->errorString());
        };
        // The announced size is also the limit, otherwise 512 MiB. With 1000 bytes announced, a
        // body of 1001 fails as tooLarge, and one of 999 fails below as incomplete with "999 of
        // 1000".
        QCoro::Task<qint64> receiving =
            receive(asset.url, cancel, asset.hosts, asset.size.value_or(kUpdateSizeLimit), sink, progress, asset.size);
        const qint64 count = co_await receiving;
        file->close();
        // Asked after closing, so that an error at close counts too.
        if (file->error() != QFileDevice::NoError)
            throw UpdateException(UpdateErrorKind::network, file->errorString());
        if (asset.size && count != *asset.size)
            throw UpdateException(UpdateErrorKind::incomplete,
                                  QString::number(count) + QStringLiteral(" of ") + QString::number(*asset.size));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (file)
            file->close();
        // Empty when the failure came before the partial directory got its name.
        if (!partial.isEmpty())
            deleteUpdateEntryQuietly(partial);
        ::rmdir(QFile::encodeName(dir).constData()); // only when empty
        std::rethrow_exception(failure);
    }
    co_return path;
}

// A checksum from the manifest is used without a request. Otherwise the small checksum file is
// fetched under the same host rules as the update itself.
QCoro::Task<QString> UpdateDownloader::fetchChecksum(UpdateAsset asset, http::CancelToken cancel) {
    if (asset.sha256)
        co_return *asset.sha256;
    if (!asset.checksumUrl)
        throw UpdateException(UpdateErrorKind::noChecksum, asset.name);
    QByteArray bytes;
    auto sink = [&bytes](const QByteArray &chunk) { bytes.append(chunk); };
    QCoro::Task<qint64> receiving =
        receive(*asset.checksumUrl, cancel, asset.hosts, kChecksumFileLimit, sink, nullptr, std::nullopt);
    co_await receiving;
    // A file with no usable line for this asset ends like a release without a checksum file:
    // noChecksum.
    const std::optional<QString> checksum = parseChecksum(QString::fromUtf8(bytes), asset.name);
    if (!checksum)
        throw UpdateException(UpdateErrorKind::noChecksum, asset.name);
    co_return *checksum;
}

// The file must lie in a directory of its own, because that directory is deleted at the end. The
// old entry goes first, since rename cannot put a file over a directory. If the rename fails, the
// partial file stays for the caller to remove.
QString UpdateDownloader::keep(const QString &file, const UpdateAsset &asset, const QString &slot) {
    const QString destination = fileOf(asset, slot);
    deleteUpdateEntryQuietly(destination);
    if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(destination).constData()) != 0)
        throw FileSystemException(QStringLiteral("Rename"), file, osErrorText(errno));
    deleteUpdateEntryQuietly(QFileInfo(file).absolutePath());
    return destination;
}

// Everything in the root but the named slot goes, loose files and links included. The slot's own
// content is left alone.
void UpdateDownloader::purge(const QString &slot) {
    const QString root = cacheRoot_();
    if (!isRealDirectory(root))
        return;
    for (const QString &name : entriesOf(root))
        if (name != slot)
            deleteUpdateEntryQuietly(root + QLatin1Char('/') + name);
}

QCoro::Task<QString> sha256OfFile(QString path) {
    // Reading and hashing run in a worker, so a large file does not block the caller's thread. A
    // failed open or read is thrown out of the co_await. Links are followed here, so callers that
    // mind them test first.
    QCoro::Task<QString> hashing = runInWorker([path] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw FileSystemException(QStringLiteral("Open"), path, file.errorString());
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (!hash.addData(&file))
            throw FileSystemException(QStringLiteral("Read"), path, file.errorString());
        return QString::fromLatin1(hash.result().toHex());
    });
    QString digest = co_await hashing;
    co_return digest;
}

// With 1.4.0 running, 1.5.0 stays without its partial directories, while 1.3.2, 1.4.0, random
// slots and loose files go. It must not run during a download, whose partial directory it would
// delete.
void removeStaleUpdates(const QString &root, const QString &runningVersion) {
    if (!isRealDirectory(root))
        return;
    for (const QString &name : entriesOf(root)) {
        const QString path = root + QLatin1Char('/') + name;
        struct stat info {};
        // lstat again, so a link to a directory is not taken for a slot and is deleted, whatever
        // its name.
        const bool realDirectory = ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
        if (realDirectory && isNewerSlot(name, runningVersion)) {
            for (const QString &inner : entriesOf(path))
                if (inner.startsWith(QStringLiteral(".partial-")))
                    deleteUpdateEntryQuietly(path + QLatin1Char('/') + inner);
            continue;
        }
        deleteUpdateEntryQuietly(path);
    }
}

// "v1.5.0" and "1.5.0" share the slot "1.5.0"; "nightly" gets a random one. A random name differs
// on each call, so a run must ask once and keep the answer.
QString updateSlotOf(const QString &tag) {
    const QString version = tag.startsWith(QLatin1Char('v')) ? tag.mid(1) : tag;
    if (versionSlotPattern().match(version).hasMatch())
        return version;
    return randomSlotName();
}

} // namespace veltrin
