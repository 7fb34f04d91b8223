/*
 * Checks a downloaded update, hands it to the desktop's opener and starts the program again after
 * exit. resolveUpdatePlatform settles the architecture and installation kind once, and
 * LinuxUpdatePlatform then works from those stored options. install does not look at the digest,
 * so verify has to be awaited first. Failures there reach the caller as UpdateException through
 * the awaited task, while the relaunch functions throw std::runtime_error directly.
 */
#include "veltrin/update/platform.h"

#include "veltrin/common/worker.h"
#include "veltrin/update/download.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <qcoro/qcoroprocess.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace veltrin {

VELTRIN_ENUM_TABLE(UpdateInstallResult)

namespace {

constexpr qsizetype kOpenerErrorLimit = 2000;

// dpkg-query takes its argument as a pattern: only plain paths are asked.
bool isPlainPath(const QString &path) {
    for (QChar c : path)
        if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[') || c == QLatin1Char('\\'))
            return false;
    // An empty or relative path is refused here too; dpkg-query would treat a name without the
    // leading slash as a substring pattern.
    return path.startsWith(QLatin1Char('/'));
}

} // namespace

// The co_return makes this a coroutine, so the exception is kept in the task and reaches the
// caller at co_await, not at the call.
QCoro::Task<void> ManualUpdatePlatform::verify(QString) {
    throw UnsupportedOperationError(QStringLiteral("manual update"));
    co_return;
}

QCoro::Task<UpdateInstallResult> ManualUpdatePlatform::install(QString) {
    throw UnsupportedOperationError(QStringLiteral("manual update"));
    co_return UpdateInstallResult::handedOff;
}

QCoro::Task<void> verifyLinuxUpdate(QString file, ManifestTrust *trust) {
    QCoro::Task<QString> hashing = sha256OfFile(file);
    const QString digest = co_await hashing;
    // Without a trust store no digest can be vouched for, so a null pointer fails just like an
    // unknown digest.
    if (!trust || !trust->vouchesFor(digest))
        throw UpdateException(UpdateErrorKind::identityMismatch, QStringLiteral("unsigned"));
}

QCoro::Task<void> LinuxUpdatePlatform::verify(QString file) {
    QCoro::Task<void> checking = verifyLinuxUpdate(file, options_.trust);
    co_await checking;
}

// Reads options_ again after the awaits, so this platform object has to outlive the returned task.
QCoro::Task<UpdateInstallResult> LinuxUpdatePlatform::install(QString file) {
    const UpdateInstallKind kind = options_.target.kind;
    if (kind != UpdateInstallKind::deb && kind != UpdateInstallKind::archive)
        throw UpdateException(UpdateErrorKind::installFailed, QStringLiteral("unsupported"));
    const QString opener = options_.opener;
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    auto running = qCoro(process);
    QCoro::Task<bool> starting = running.start(opener, QStringList{file});
    if (!co_await starting)
        throw UpdateException(UpdateErrorKind::installFailed, process.errorString());
    // -1 turns off the time limit: the opener may take as long as it needs while the coroutine is
    // suspended.
    QCoro::Task<bool> finishing = running.waitForFinished(-1);
    co_await finishing;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        const QString error = QString::fromLocal8Bit(process.readAllStandardError()).left(kOpenerErrorLimit);
        throw UpdateException(UpdateErrorKind::installFailed,
                              QFileInfo(opener).fileName() + QStringLiteral(": ") + error.trimmed());
    }
    if (kind == UpdateInstallKind::archive)
        co_return UpdateInstallResult::handedOff;
    // An empty std::function would throw when called; without an exit sequence the result is still
    // exiting.
    if (options_.exit) {
        QCoro::Task<void> exiting = options_.exit();
        co_await exiting;
    }
    co_return UpdateInstallResult::exiting;
}

std::optional<QString> desktopArch() {
    const QString cpu = QSysInfo::currentCpuArchitecture();
    if (cpu == QStringLiteral("x86_64"))
        return QStringLiteral("amd64");
    if (cpu == QStringLiteral("arm64"))
        return QStringLiteral("arm64");
    return std::nullopt;
}

UpdateInstallKind linuxInstallKindOf(const QString &executable,
                                     const std::function<bool(const QString &)> &ownedByPackage) {
    // The path test comes first, so a copy outside /usr, such as /opt/app/run, is an archive
    // without the package query being run. An empty function counts as not owned.
    if (executable.startsWith(QStringLiteral("/usr/")) && ownedByPackage && ownedByPackage(executable))
        return UpdateInstallKind::deb;
    return UpdateInstallKind::archive;
}

bool ownedByDebianPackage(const QString &path) {
    if (!isPlainPath(path))
        return false;
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.start(QStringLiteral("dpkg-query"), {QStringLiteral("-S"), path});
    // Blocks for up to 3 s to start and 5 s to finish, plus 1 s after a kill, which is why
    // resolveUpdatePlatform calls it in a worker. A missing dpkg-query fails the start and reads
    // as not owned.
    if (!query.waitForStarted(3000) || !query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return false;
    // "package[, package]: /path", one line per match.
    const QStringList lines = QString::fromLocal8Bit(query.readAllStandardOutput()).split(QLatin1Char('\n'));
    // For /usr/bin/app the line "app: /usr/bin/app" matches, while "app: /usr/bin/app-helper" does
    // not.
    for (const QString &line : lines)
        if (line.endsWith(QStringLiteral(": ") + path))
            return true;
    return false;
}

QString runningExecutablePath() {
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    QString path = length > 0 ? QFile::decodeName(QByteArray(buffer, int(length))) : QString();
    // A package upgrade replaces the file under the running program.
    const QString deleted = QStringLiteral(" (deleted)");
    // Linux appends this suffix to the link text once the file is unlinked. It is cut only if no
    // file really bears that name, so "/usr/bin/app (deleted)" becomes "/usr/bin/app", where the
    // upgraded program is found.
    if (path.endsWith(deleted) && !QFileInfo::exists(path))
        path.chop(deleted.size());
    if (path.isEmpty() && QCoreApplication::instance())
        path = QCoreApplication::applicationFilePath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist; the unresolved path is then kept.
    return canonical.isEmpty() ? path : canonical;
}

QCoro::Task<std::shared_ptr<UpdatePlatform>> resolveUpdatePlatform(UpdateExitFunction exit) {
    const QString executable = runningExecutablePath();
    UpdateTarget target;
    if (const std::optional<QString> arch = desktopArch())
        target.architectures.append(*arch);
    QCoro::Task<UpdateInstallKind> probing =
        runInWorker([executable] { return linuxInstallKindOf(executable, ownedByDebianPackage); });
    target.kind = co_await probing;
    LinuxUpdatePlatformOptions options;
    options.executable = executable;
    options.exit = std::move(exit);
    options.target = target;
    co_return std::make_shared<LinuxUpdatePlatform>(std::move(options));
}

void relaunchAfterExit(qint64 pid, const QString &executable, const QStringList &arguments) {
    const QFileInfo info(executable);
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable())
        throw std::runtime_error("not an executable file: " + executable.toStdString());
    // Everything the waiter needs is prepared before fork: after it, only
    // async-signal-safe calls.
    std::vector<std::string> texts;
    texts.push_back(QFile::encodeName(info.absoluteFilePath()).toStdString());
    for (const QString &argument : arguments)
        texts.push_back(argument.toLocal8Bit().toStdString());
    std::vector<char *> argv;
    // Pointers are taken only after texts is complete: growth of the vector could move the strings
    // and leave them dangling.
    for (std::string &text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // Opened now, so the waiter watches exactly this process even if its id
    // is later reused.
    const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (pidfd < 0)
        throw std::runtime_error(std::string("cannot watch the process: ") + std::strerror(errno));
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pidfd);
        throw std::runtime_error(std::string("cannot start the relaunch waiter: ") + std::strerror(error));
    }
    if (child == 0) {
        ::setsid();
        // The second fork lets the middle process exit at once and be reaped below, while the
        // waiter is orphaned and outlives the caller without becoming its zombie.
        const pid_t waiter = ::fork();
        if (waiter != 0)
            ::_exit(waiter < 0 ? 1 : 0);
        struct pollfd watched {};
        watched.fd = pidfd;
        watched.events = POLLIN;
        // A pidfd becomes readable when its process ends; a signal merely restarts the wait.
        while (::poll(&watched, 1, -1) < 0 && errno == EINTR) {
        }
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0)
            ::dup2(null, 0);
        // Nothing of the old process but the standard streams goes along.
        if (::syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
            for (int fd = 3; fd < 65536; ++fd)
                ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pidfd);
    int status = 0;
    // Returns quickly, since the middle process does not wait for the waiter. Status 0 means the
    // waiter was forked; whether execv later succeeds is not reported here.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the relaunch waiter did not start");
}

void relaunchSelfAfterExit() {
    // The first argument is the program name, which relaunchAfterExit supplies itself from the
    // executable path.
    const QStringList arguments = QCoreApplication::instance() ? QCoreApplication::arguments().mid(1) : QStringList();
    relaunchAfterExit(qint64(::getpid()), runningExecutablePath(), arguments);
}

} // namespace veltrin
