/*
 * Fetches a profile's configuration over HTTP and swaps it in for the file on disk.
 * updateProfile() runs updateFrom() on the profile's own address and then on the fallback
 * addresses in turn until one attempt succeeds. updateFrom() turns the answer's headers into
 * profile fields and hands the inflated body to saveProfileFile(), which writes, validates and
 * renames a temporary file. A superseded update ends the whole run, while another failure leads on
 * to the next address. The file is replaced before the changed Profile is returned, and nothing
 * here stores that Profile.
 */
#include "veltrin/http/profile_download.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/http/content_disposition.h"
#include "veltrin/http/decompress.h"
#include "veltrin/http/http_errors.h"
#include "veltrin/http/request.h"
#include "veltrin/profiles/provider_headers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace veltrin::http {

namespace {

// Writes `bytes` to a file that must not exist yet (no link followed).
void writeNewFile(const QString &path, const QByteArray &bytes) {
    ensurePrivateDir(QFileInfo(path).absolutePath());
    const QByteArray native = QFile::encodeName(path);
    // O_EXCL makes an existing name an error instead of overwriting it, and mode 0600 keeps the
    // file to its owner from the moment it exists.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw FileSystemException(QStringLiteral("Cannot create file"), path,
                                  QString::fromLocal8Bit(std::strerror(errno)));
    qint64 written = 0;
    // write() may take fewer bytes than asked, so the loop goes on from `written`. Empty input
    // skips it and leaves an empty file.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // The error text is taken before close(), which may change errno.
            const QString text = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            throw FileSystemException(QStringLiteral("Cannot write file"), path, text);
        }
        written += n;
    }
    // The bytes are flushed before the caller renames the file, so a crash soon after the rename
    // does not leave the profile's name on unwritten data.
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        throw FileSystemException(QStringLiteral("Cannot write file"), path,
                                  QString::fromLocal8Bit(std::strerror(errno)));
}

// Gives nothing for an absent header and throws when it occurs more than once, so one of two
// conflicting values is never picked silently.
std::optional<QString> singleHeader(const HttpResponse &response, const QString &name) {
    const QStringList values = response.headers.values(name);
    if (values.size() > 1)
        throw HttpClientException(HttpClientException::Kind::other,
                                  QStringLiteral("The header \"") + name + QStringLiteral("\" has several values"));
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

// One attempt against one address. The arguments are taken by value because the coroutine still
// uses them after it has been suspended. An exception from any step goes to updateProfile(), which
// decides whether to try another address.
QCoro::Task<Profile> updateFrom(Profile profile, QUrl url, std::chrono::milliseconds timeout, HttpHeaders headers,
                                ProfileValidator validate, IsCurrentTest isCurrent, Request *client) {
    QCoro::Task<HttpResponse> fetching =
        client->getFileResponseForUrl(url.toString(QUrl::FullyEncoded), headers, timeout);
    HttpResponse response = co_await fetching;
    const std::optional<QString> disposition = singleHeader(response, QStringLiteral("content-disposition"));
    const std::optional<QString> userInfo = singleHeader(response, QStringLiteral("subscription-userinfo"));
    const OrderedMap<QString> kept = providerHeadersOf(response.headers.grouped());
    const ProviderHeaders typed(kept);

    // The title and the file name come from the provider: a label takes
    // them without control characters or path separators.
    auto fromOutside = [](const std::optional<QString> &text) {
        return text ? std::optional<QString>(plainLabel(*text)) : std::nullopt;
    };
    QString label;
    // The first candidate with visible text wins. With a profile label of "  " and a provider
    // title of "Home", the blank label is passed over and "Home" is taken. A label the user
    // already has is therefore not replaced by the provider's.
    for (const std::optional<QString> &candidate :
         {std::optional<QString>(profile.label()), fromOutside(typed.title()),
          fromOutside(getFileNameForDisposition(disposition)), std::optional<QString>(profile.defaultLabel())}) {
        if (candidate && !candidate->trimmed().isEmpty()) {
            label = candidate->trimmed();
            break;
        }
    }
    // An interval sent by the provider replaces the profile's own, which stays when none is sent.
    const Duration interval = typed.updateInterval().value_or(profile.autoUpdateDuration());
    Profile updated = profile.copyWith({.label = label,
                                        .autoUpdateDuration = interval,
                                        .subscriptionInfo = SubscriptionInfo::formHString(userInfo),
                                        .providerHeaders = kept});
    QCoro::Task<QByteArray> inflating = decompressDownload(response.body);
    QByteArray bytes = co_await inflating;
    QCoro::Task<Profile> saving = saveProfileFile(updated, bytes, validate, isCurrent);
    Profile saved = co_await saving;
    co_return saved;
}

} // namespace

int removeInterruptedProfileSaves() {
    // The name saveProfileFile gives its temporary file: the profile's file
    // name, a dot, uniqueId() (digits, then letters), ".tmp".
    static const QRegularExpression leftover(QStringLiteral("^[0-9]+\\.yaml\\.[0-9]+[a-z]+\\.tmp\\z"));
    const QDir profiles(appPath().profilesPath());
    int removed = 0;
    // QDir leaves out hidden and special entries unless asked, hence the filters. The wildcard is
    // a coarse first choice, and the expression below decides.
    for (const QFileInfo &entry :
         profiles.entryInfoList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden | QDir::System)) {
        // "12.yaml.345ab.tmp" matches and is removed, while "12.yaml" and "notes.tmp" stay.
        // Symbolic links are passed over.
        if (entry.isSymLink() || !leftover.match(entry.fileName()).hasMatch())
            continue;
        if (QFile::remove(entry.absoluteFilePath()))
            ++removed;
    }
    return removed;
}

QCoro::Task<Profile> saveProfileFile(Profile profile, QByteArray bytes, ProfileValidator validate,
                                     IsCurrentTest isCurrent) {
    const QString target = appPath().getProfilePath(profile.id());
    // The temporary name lies in the target's directory, so the rename stays within one file
    // system. Its form must keep matching the expression in removeInterruptedProfileSaves().
    const QString temporary = target + QLatin1Char('.') + uniqueId() + QStringLiteral(".tmp");
    std::exception_ptr failure;
    try {
        writeNewFile(temporary, bytes);
        if (validate) {
            QCoro::Task<QString> checking = validate(temporary, profile.ageSecretKey());
            const QString message = co_await checking;
            if (!message.isEmpty())
                throw MessageException(message);
        }
        // Asked after the validation, which may suspend for long, and right before the rename. No
        // suspension lies between the two, so the answer cannot grow stale through other work on
        // this thread.
        if (isCurrent && !isCurrent())
            throw ProfileUpdateSupersededException();
        // rename() replaces an existing target in one step, so a reader finds either the old file
        // or the new one.
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
            throw FileSystemException(QStringLiteral("Cannot rename file"), temporary,
                                      QString::fromLocal8Bit(std::strerror(errno)));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QFile::remove(temporary);
        std::rethrow_exception(failure);
    }
    co_return profile.copyWith({.lastUpdateDate = DateTime::now()});
}

QCoro::Task<Profile> updateProfile(Profile profile, ProfileUpdateOptions options) {
    Request *client = options.request ? options.request : &request();
    // The same headers go to the fallback hosts, so a profile that sends no device headers sends
    // none there either.
    const HttpHeaders headers = profile.sendDeviceHeaders() ? options.deviceHeaders : HttpHeaders();
    std::exception_ptr first;
    try {
        QCoro::Task<Profile> attempt = updateFrom(profile, QUrl(profile.url().trimmed()), options.firstTimeout, headers,
                                                  options.validate, options.isCurrent, client);
        Profile updated = co_await attempt;
        co_return updated;
    } catch (const ProfileUpdateSupersededException &) {
        // Passed on at once: an update nobody wants must not go on to the fallbacks.
        throw;
    } catch (...) {
        // Kept for later because C++ allows no co_await inside a handler, and the fallbacks have
        // to be awaited. A configuration the validator rejected arrives here too, not just network
        // trouble.
        first = std::current_exception();
    }
    // Parsed strictly here, unlike the tolerant parse for the first attempt. An address that fails
    // it is passed on as an empty QUrl.
    QUrl profileUrl(profile.url().trimmed(), QUrl::StrictMode);
    if (!profileUrl.isValid())
        profileUrl = QUrl();
    const QList<QUrl> fallbacks = profile.headers().fallbackUrlsOf(profileUrl);
    if (fallbacks.isEmpty())
        std::rethrow_exception(first);
    const HostFailure hostFailure = hostFailureOf(first);
    commonPrint().log(QStringLiteral("subscription host failed (") + hostFailureName(hostFailure) +
                          QStringLiteral("): ") + compactError(first),
                      LogLevel::warning);
    for (const QUrl &fallback : fallbacks) {
        std::exception_ptr failed;
        try {
            QCoro::Task<Profile> attempt = updateFrom(profile, fallback, options.fallbackTimeout, headers,
                                                      options.validate, options.isCurrent, client);
            Profile updated = co_await attempt;
            commonPrint().log(
                QStringLiteral("subscription served by ") + fallback.host() +
                    (hostFailure == HostFailure::hard ? QStringLiteral(", profile moved there") : QString()),
                LogLevel::info);
            // Only a hard failure moves the profile to the fallback's address. After another kind
            // the content is taken but the URL stays, so the next update starts at the original
            // host again.
            if (hostFailure == HostFailure::hard)
                updated = updated.copyWith({.url = fallback.toString(QUrl::FullyEncoded)});
            co_return updated;
        } catch (const ProfileUpdateSupersededException &) {
            throw;
        } catch (...) {
            failed = std::current_exception();
        }
        commonPrint().log(QStringLiteral("fallback ") + fallback.host() + QStringLiteral(" failed: ") +
                              compactError(failed),
                          LogLevel::warning);
    }
    // When every fallback has failed too, the caller gets the error of the profile's own address.
    // Those of the fallbacks are just logged.
    std::rethrow_exception(first);
}

} // namespace veltrin::http
