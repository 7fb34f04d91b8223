#include "plugins/proxy/linux_proxy.h"

#include "veltrin/common/logger.h"

#include <QRegularExpression>
#include <QSet>

namespace veltrin {

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kGnomeSchema = QStringLiteral("org.gnome.system.proxy");
const QString kKdeFile = QStringLiteral("kioslaverc");
const QString kKdeGroup = QStringLiteral("Proxy Settings");

bool unusableBypassEntry(const QString &entry) {
    for (QChar c : entry) {
        if (c.unicode() < 0x20 || c == QChar(0x7f) || c.isSpace() || c == u',' || c == u'\'' || c == u'"')
            return true;
    }
    return false;
}

// gsettings prints a string value as a GVariant literal ('manual').
QString unquoteGvariant(QString text) {
    text = text.trimmed();
    if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'')
        text = text.mid(1, text.size() - 2);
    return text;
}

} // namespace

bool isKdeDesktop(const QString &currentDesktop) {
    for (const QString &name : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        if (name.trimmed().compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QStringList linuxBypassList(const QStringList &entries) {
    static const QRegularExpression trailingSlashes(QStringLiteral("/+$"));
    QStringList out;
    QSet<QString> seen;
    for (const QString &raw : entries) {
        QString entry = raw.trimmed();
        entry.remove(trailingSlashes);
        if (entry.isEmpty() || unusableBypassEntry(entry) || seen.contains(entry))
            continue;
        seen.insert(entry);
        out.append(entry);
    }
    return out;
}

QString gvariantString(const QString &text) {
    QString out = QStringLiteral("'");
    for (QChar c : text) {
        if (c == u'\\' || c == u'\'')
            out += u'\\';
        out += c;
    }
    out += u'\'';
    return out;
}

QString gvariantStringArray(const QStringList &items) {
    if (items.isEmpty())
        return QStringLiteral("@as []");
    QStringList quoted;
    for (const QString &item : items)
        quoted.append(gvariantString(item));
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

QCoro::Task<std::optional<LinuxProxyTools>> LinuxProxy::tools() {
    // Copies: GCC 12 moves from a member named in co_return.
    if (probed_) {
        std::optional<LinuxProxyTools> copy = tools_;
        co_return copy;
    }
    const QString desktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    LinuxProxyTools found;
    if (isKdeDesktop(desktop)) {
        found.desktop = LinuxProxyDesktop::kde;
        static const QStringList versions{QStringLiteral("6"), QStringLiteral("5")};
        for (const QString &version : versions) {
            auto pendingExists = runner_.exists(QStringLiteral("kwriteconfig") + version);
            const bool writer = co_await pendingExists;
            if (!writer)
                continue;
            found.writer = QStringLiteral("kwriteconfig") + version;
            auto pendingExists2 = runner_.exists(QStringLiteral("kreadconfig") + version);
            const bool reader = co_await pendingExists2;
            if (reader)
                found.reader = QStringLiteral("kreadconfig") + version;
            break;
        }
        if (!found.writer.isEmpty()) {
            auto pendingExists3 = runner_.exists(QStringLiteral("dbus-send"));
            const bool notifier = co_await pendingExists3;
            if (notifier)
                found.notifier = QStringLiteral("dbus-send");
            else
                commonPrint().log(QStringLiteral("dbus-send is missing: KDE applications see the system proxy only "
                                                 "when they start again"),
                                  LogLevel::warning);
        }
    } else {
        auto pendingExists4 = runner_.exists(QStringLiteral("gsettings"));
        const bool gsettings = co_await pendingExists4;
        if (gsettings) {
            found.desktop = LinuxProxyDesktop::gnome;
            found.writer = found.reader = QStringLiteral("gsettings");
        }
    }
    probed_ = true;
    if (found.writer.isEmpty()) {
        const QString shown = desktop.isEmpty() ? QStringLiteral("(not set)") : desktop.left(64);
        unavailableReason_ = QStringLiteral("the system proxy is not available on this desktop (XDG_CURRENT_DESKTOP ") +
                             shown + QStringLiteral("): neither gsettings nor kwriteconfig6/kwriteconfig5 was found");
        commonPrint().log(unavailableReason_, LogLevel::warning);
        co_return std::nullopt;
    }
    tools_ = found;
    co_return found;
}

QCoro::Task<bool> LinuxProxy::runAll(QList<QStringList> commands) {
    for (const QStringList &command : commands) {
        auto pendingRun = runner_.run(command.first(), command.mid(1));
        const CommandResult result = co_await pendingRun;
        if (!result.ok()) {
            commonPrint().log(QStringLiteral("system proxy command failed: ") + command.first() + u' ' +
                                  command.mid(1, 1).join(u' ') + QStringLiteral(" exit code ") +
                                  QString::number(result.exitCode),
                              LogLevel::warning);
            co_return false;
        }
    }
    co_return true;
}

QList<QStringList> LinuxProxy::kdeWrite(const LinuxProxyTools &tools, const QString &key, const QString &value) const {
    return {{tools.writer, QStringLiteral("--file"), kKdeFile, QStringLiteral("--group"), kKdeGroup,
             QStringLiteral("--key"), key, value}};
}

QList<QStringList> LinuxProxy::kdeReparse(const LinuxProxyTools &tools) const {
    if (tools.notifier.isEmpty())
        return {};
    return {{tools.notifier, QStringLiteral("--type=signal"), QStringLiteral("/KIO/Scheduler"),
             QStringLiteral("org.kde.KIO.Scheduler.reparseSlaveConfiguration"), QStringLiteral("string:")}};
}

QCoro::Task<void> LinuxProxy::reparse(LinuxProxyTools tools) {
    // The setting is written by now; a missed signal only means running
    // applications see it when they start again.
    try {
        auto pendingRunAll = runAll(kdeReparse(tools));
        co_await pendingRunAll;
    } catch (const std::exception &error) {
        commonPrint().log(QStringLiteral("KDE reparse signal failed: ") + compactError(error), LogLevel::warning);
    }
}

QCoro::Task<bool> LinuxProxy::start(int port, QStringList bypass) {
    auto pendingTools = tools();
    const std::optional<LinuxProxyTools> found = co_await pendingTools;
    if (!found)
        co_return false;
    const LinuxProxyTools t = *found;
    const QString portText = QString::number(port);
    const QStringList entries = linuxBypassList(bypass);
    QList<QStringList> commands;
    if (t.desktop == LinuxProxyDesktop::gnome) {
        static const QStringList kinds{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("socks")};
        for (const QString &kind : kinds) {
            const QString schema = kGnomeSchema + u'.' + kind;
            commands.append(
                {t.writer, QStringLiteral("set"), schema, QStringLiteral("host"), gvariantString(kLoopback)});
            commands.append({t.writer, QStringLiteral("set"), schema, QStringLiteral("port"), portText});
        }
        commands.append({t.writer, QStringLiteral("set"), kGnomeSchema, QStringLiteral("ignore-hosts"),
                         gvariantStringArray(entries)});
        commands.append({t.writer, QStringLiteral("set"), kGnomeSchema, QStringLiteral("mode"),
                         gvariantString(QStringLiteral("manual"))});
    } else {
        const QString address = kLoopback + u' ' + portText;
        commands += kdeWrite(t, QStringLiteral("httpProxy"), QStringLiteral("http://") + address);
        commands += kdeWrite(t, QStringLiteral("httpsProxy"), QStringLiteral("http://") + address);
        commands += kdeWrite(t, QStringLiteral("socksProxy"), QStringLiteral("socks://") + address);
        commands += kdeWrite(t, QStringLiteral("NoProxyFor"), entries.join(u','));
        commands += kdeWrite(t, QStringLiteral("ProxyType"), QStringLiteral("1"));
    }
    auto pendingRunAll = runAll(commands);
    const bool written = co_await pendingRunAll;
    if (!written)
        co_return false;
    if (t.desktop == LinuxProxyDesktop::kde) {
        auto pendingReparse = reparse(t);
        co_await pendingReparse;
    }
    co_return true;
}

QCoro::Task<bool> LinuxProxy::switchOff(LinuxProxyTools t) {
    if (t.desktop == LinuxProxyDesktop::gnome) {
        const QList<QStringList> commands{{t.writer, QStringLiteral("set"), kGnomeSchema, QStringLiteral("mode"),
                                           gvariantString(QStringLiteral("none"))}};
        auto pendingRunAll = runAll(commands);
        co_return co_await pendingRunAll;
    }
    auto pendingRunAll2 = runAll(kdeWrite(t, QStringLiteral("ProxyType"), QStringLiteral("0")));
    const bool written = co_await pendingRunAll2;
    if (!written)
        co_return false;
    auto pendingReparse = reparse(t);
    co_await pendingReparse;
    co_return true;
}

QCoro::Task<bool> LinuxProxy::stop() {
    auto pendingTools = tools();
    const std::optional<LinuxProxyTools> found = co_await pendingTools;
    // Without the desktop's tools nothing of ours can be set, so nothing is
    // left to clear; keeping the ownership record would only repeat this
    // failure at every start.
    if (!found)
        co_return true;
    auto pendingSwitchOff = switchOff(*found);
    co_return co_await pendingSwitchOff;
}

QCoro::Task<std::optional<QString>> LinuxProxy::readValue(LinuxProxyTools t, QString schemaOrGroup, QString key) {
    QStringList command;
    if (t.desktop == LinuxProxyDesktop::gnome)
        command = {t.reader, QStringLiteral("get"), schemaOrGroup, key};
    else
        command = {t.reader,  QStringLiteral("--file"), kKdeFile, QStringLiteral("--group"),
                   kKdeGroup, QStringLiteral("--key"),  key};
    auto pendingRun = runner_.run(command.first(), command.mid(1));
    const CommandResult result = co_await pendingRun;
    if (!result.ok())
        co_return std::nullopt;
    co_return unquoteGvariant(QString::fromUtf8(result.output));
}

QCoro::Task<bool> LinuxProxy::clearStale() {
    auto pendingTools = tools();
    const std::optional<LinuxProxyTools> found = co_await pendingTools;
    if (!found)
        co_return true;
    const LinuxProxyTools t = *found;
    if (!t.reader.isEmpty()) {
        bool ours = false;
        if (t.desktop == LinuxProxyDesktop::gnome) {
            auto pendingReadValue = readValue(t, kGnomeSchema, QStringLiteral("mode"));
            const std::optional<QString> mode = co_await pendingReadValue;
            if (mode == QStringLiteral("manual")) {
                auto pendingReadValue2 = readValue(t, kGnomeSchema + QStringLiteral(".http"), QStringLiteral("host"));
                const std::optional<QString> host = co_await pendingReadValue2;
                ours = host == kLoopback;
            }
        } else {
            auto pendingReadValue3 = readValue(t, kKdeGroup, QStringLiteral("ProxyType"));
            const std::optional<QString> type = co_await pendingReadValue3;
            if (type == QStringLiteral("1")) {
                auto pendingReadValue4 = readValue(t, kKdeGroup, QStringLiteral("httpProxy"));
                const std::optional<QString> http = co_await pendingReadValue4;
                ours = http && http->startsWith(QStringLiteral("http://") + kLoopback);
            }
        }
        if (!ours) {
            commonPrint().log(QStringLiteral("the system proxy no longer points at this application; left as it is"));
            co_return true;
        }
    }
    auto pendingSwitchOff = switchOff(t);
    co_return co_await pendingSwitchOff;
}

} // namespace veltrin
