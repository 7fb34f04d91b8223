#include "plugins/proxy/linux_proxy.h"

#include "veltrin/common/json.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/preferences.h"

#include <QRegularExpression>
#include <QSet>

namespace veltrin {

namespace {

// Both the writes and the ownership checks use this address, so a changed value would no longer
// recognise a setting left by an earlier run.
const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kGnomeSchema = QStringLiteral("org.gnome.system.proxy");
const QString kKdeFile = QStringLiteral("kioslaverc");
const QString kKdeGroup = QStringLiteral("Proxy Settings");

// Tells whether an entry would damage the list it is put in. KDE's list is joined with commas, so
// "a,b" would turn into two entries there; "*.lan" passes.
bool unusableBypassEntry(const QString &entry) {
    for (QChar c : entry) {
        if (c.unicode() < 0x20 || c == QChar(0x7f) || c.isSpace() || c == u',' || c == u'\'' || c == u'"')
            return true;
    }
    // An empty entry gets here and counts as usable, so the caller tests for empty itself.
    return false;
}

// gsettings prints a string value as a GVariant literal ('manual').
QString unquoteGvariant(QString text) {
    // Trimming comes first because a line end after the closing quote would hide it.
    text = text.trimmed();
    // The size test keeps a lone quote from serving as both the opening and the closing one. For
    // 'manual' with its quotes, 8 characters long, mid(1, 6) gives manual.
    if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'')
        text = text.mid(1, text.size() - 2);
    // Text without quotes, such as a port number, comes back only trimmed. Backslash escapes
    // inside the quotes are not undone, which is enough for comparing modes and the loopback
    // address.
    return text;
}

const QString kSavedKey = QStringLiteral("system_proxy_previous");

// The keys start() writes, the mode (GNOME) or type (KDE) last: restoring
// writes them back in this order, so the proxy comes back on only once its
// values are in place.
struct SettingKey {
    QString group;
    QString key;
};

// The HTTP host is first in both lists, and handBack() relies on that to recognise a restore that
// stopped half-way. A key that start() writes must also be listed here, or it is neither saved nor
// restored.
QList<SettingKey> settingKeys(LinuxProxyDesktop desktop) {
    if (desktop == LinuxProxyDesktop::gnome) {
        QList<SettingKey> keys;
        for (const char *kind : {"http", "https", "socks"}) {
            const QString schema = kGnomeSchema + u'.' + QLatin1String(kind);
            keys.append({schema, QStringLiteral("host")});
            keys.append({schema, QStringLiteral("port")});
        }
        keys.append({kGnomeSchema, QStringLiteral("ignore-hosts")});
        keys.append({kGnomeSchema, QStringLiteral("mode")});
        return keys;
    }
    // KDE holds address and port in one value, so five keys do here what takes eight on GNOME.
    return {{kKdeGroup, QStringLiteral("httpProxy")},
            {kKdeGroup, QStringLiteral("httpsProxy")},
            {kKdeGroup, QStringLiteral("socksProxy")},
            {kKdeGroup, QStringLiteral("NoProxyFor")},
            {kKdeGroup, QStringLiteral("ProxyType")}};
}

// The first match wins. No result means the key was not recorded, which differs from a recorded
// empty value.
std::optional<QString> valueOf(const QList<SavedProxySetting::Value> &values, const QString &group,
                               const QString &key) {
    for (const SavedProxySetting::Value &v : values)
        if (v.group == group && v.key == key)
            return v.value;
    return std::nullopt;
}

// The mode (GNOME, unquoted) or type (KDE) value that means "switched off".
QString offMode(LinuxProxyDesktop desktop) {
    // The GNOME word is returned with its quotes because it goes into saved values and commands,
    // and both hold GVariant literals.
    return desktop == LinuxProxyDesktop::gnome ? gvariantString(QStringLiteral("none")) : QStringLiteral("0");
}

// Whether an HTTP host value (GNOME's host, KDE's httpProxy) names the
// loopback address.
bool isLoopbackHost(LinuxProxyDesktop desktop, const std::optional<QString> &host) {
    // A value that was not recorded or read does not count as ours.
    if (!host)
        return false;
    if (desktop == LinuxProxyDesktop::gnome)
        return unquoteGvariant(*host) == kLoopback;
    return host->startsWith(QStringLiteral("http://") + kLoopback + u' ');
}

// The mode/type value of a setting, and whether it is a manual proxy on
// the loopback address (at `port` when one is given).
bool pointsAtLoopback(LinuxProxyDesktop desktop, const std::optional<QString> &mode, const std::optional<QString> &host,
                      const std::optional<QString> &port, std::optional<int> expectedPort) {
    if (desktop == LinuxProxyDesktop::gnome) {
        if (!mode || unquoteGvariant(*mode) != QStringLiteral("manual") || !host || unquoteGvariant(*host) != kLoopback)
            return false;
        // GNOME keeps the port under its own key, printed as a bare number, so it is trimmed but
        // not unquoted. When a port is expected but could not be read, the answer is false.
        return !expectedPort || (port && port->trimmed() == QString::number(*expectedPort));
    }
    // An absent mode compares unequal to "1", so a failed read ends here as well.
    if (mode != QStringLiteral("1") || !host)
        return false;
    if (expectedPort)
        return *host == QStringLiteral("http://") + kLoopback + u' ' + QString::number(*expectedPort);
    return host->startsWith(QStringLiteral("http://") + kLoopback);
}

// A mode that restoring may write back: one the desktop knows.
bool knownMode(LinuxProxyDesktop desktop, const QString &value) {
    if (desktop == LinuxProxyDesktop::gnome) {
        const QString mode = unquoteGvariant(value);
        // The opening quote is required because the value is passed to the writer unchanged:
        // 'auto' in quotes is accepted, the bare word is not.
        return value.trimmed().startsWith(u'\'') &&
               (mode == QStringLiteral("none") || mode == QStringLiteral("manual") || mode == QStringLiteral("auto"));
    }
    // One digit from 0 to 4 and nothing after it; \z, unlike $, does not accept a trailing line
    // end. "3" passes, while "5", "12" and an empty text fail.
    static const QRegularExpression digit(QStringLiteral("^[0-4]\\z"));
    return digit.match(value).hasMatch();
}

QString modeKey(LinuxProxyDesktop desktop) {
    return desktop == LinuxProxyDesktop::gnome ? QStringLiteral("mode") : QStringLiteral("ProxyType");
}
QString modeGroup(LinuxProxyDesktop desktop) { return desktop == LinuxProxyDesktop::gnome ? kGnomeSchema : kKdeGroup; }
// The HTTP host stands for the whole setting in the ownership checks, since start() writes it
// before the other values.
QString httpGroup(LinuxProxyDesktop desktop) {
    return desktop == LinuxProxyDesktop::gnome ? kGnomeSchema + QStringLiteral(".http") : kKdeGroup;
}
QString httpKey(LinuxProxyDesktop desktop) {
    return desktop == LinuxProxyDesktop::gnome ? QStringLiteral("host") : QStringLiteral("httpProxy");
}

} // namespace

// The field names and the two desktop words must stay in step with fromJsonText(), which also
// reads records stored by earlier runs.
QByteArray SavedProxySetting::toJsonText() const {
    Json out = Json::object();
    out["desktop"] = desktop == LinuxProxyDesktop::gnome ? "gnome" : "kde";
    out["port"] = port;
    Json list = Json::array();
    for (const Value &v : values)
        list.push_back(
            {{"group", v.group.toStdString()}, {"key", v.key.toStdString()}, {"value", v.value.toStdString()}});
    out["values"] = std::move(list);
    return QByteArray::fromStdString(out.dump());
}

// The text comes from storage, so each type is checked before it is read. One bad item rejects the
// whole record, because a partial one would restore only part of the setting.
std::optional<SavedProxySetting> SavedProxySetting::fromJsonText(const QString &text) {
    Json json;
    try {
        // The parser reports bad text by throwing; here that simply means there is no record.
        json = parseBoundedJson(text.toStdString());
    } catch (const std::exception &) {
        return std::nullopt;
    }
    if (!json.is_object() || !json.contains("desktop") || !json["desktop"].is_string() || !json.contains("port") ||
        !json["port"].is_number_integer() || !json.contains("values") || !json["values"].is_array())
        return std::nullopt;
    SavedProxySetting out;
    const std::string desktop = json["desktop"].get<std::string>();
    if (desktop == "gnome")
        out.desktop = LinuxProxyDesktop::gnome;
    else if (desktop == "kde")
        out.desktop = LinuxProxyDesktop::kde;
    else
        return std::nullopt;
    // Read as 64 bits and checked before it is narrowed: 4294967297 cut down to 32 bits would
    // become 1 and pass as a port.
    const auto port = json["port"].get<qint64>();
    if (port < 0 || port > 65535)
        return std::nullopt;
    out.port = int(port);
    for (const Json &item : json["values"]) {
        if (!item.is_object())
            return std::nullopt;
        Value value;
        // Pairs each member with its JSON name so that one check serves all three.
        for (auto [field, name] : {std::pair{&value.group, "group"}, {&value.key, "key"}, {&value.value, "value"}}) {
            if (!item.contains(name) || !item[name].is_string())
                return std::nullopt;
            *field = QString::fromStdString(item[name].get<std::string>());
        }
        out.values.append(value);
    }
    return out;
}

// Compares whole names without regard to case: "foo:kde" matches, "KDE2" does not, and an unset
// variable gives false.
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
        // The set only answers whether an entry was seen; the list keeps the order in which
        // entries first came.
        seen.insert(entry);
        out.append(entry);
    }
    return out;
}

// Without the escapes a quote inside the text would end the literal early: it's becomes 'it\'s'.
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

// An empty array has no element from which its type could be inferred, so the type is spelled out.
QString gvariantStringArray(const QStringList &items) {
    if (items.isEmpty())
        return QStringLiteral("@as []");
    QStringList quoted;
    for (const QString &item : items)
        quoted.append(gvariantString(item));
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

// The outcome is kept either way, so a tool installed after the first call is not noticed by this
// object.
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
        // Version 6 is tried before 5, and the first writer found ends the search. The reader is
        // looked up only in the writer's version, so the two always match; a missing reader leaves
        // the field empty and handBack() then just switches off.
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
        // The signal tool is optional: without it the values are still written, so its absence is
        // only a warning.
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
        // Any desktop that does not name KDE, including an unset variable, is served through
        // gsettings when that is installed.
        auto pendingExists4 = runner_.exists(QStringLiteral("gsettings"));
        const bool gsettings = co_await pendingExists4;
        if (gsettings) {
            found.desktop = LinuxProxyDesktop::gnome;
            found.writer = found.reader = QStringLiteral("gsettings");
        }
    }
    // Set before the failure branch as well, so that the warning below is logged once and later
    // calls return the empty tools_.
    probed_ = true;
    if (found.writer.isEmpty()) {
        // The variable may hold any text, so only its first 64 characters go into the message.
        const QString shown = desktop.isEmpty() ? QStringLiteral("(not set)") : desktop.left(64);
        unavailableReason_ = QStringLiteral("the system proxy is not available on this desktop (XDG_CURRENT_DESKTOP ") +
                             shown + QStringLiteral("): neither gsettings nor kwriteconfig6/kwriteconfig5 was found");
        commonPrint().log(unavailableReason_, LogLevel::warning);
        co_return std::nullopt;
    }
    tools_ = found;
    co_return found;
}

// Runs the commands in order and stops at the first failure without undoing the earlier ones,
// which is why callers put the mode last. An empty list succeeds. A program that cannot start or
// runs too long throws instead of giving false.
QCoro::Task<bool> LinuxProxy::runAll(QList<QStringList> commands) {
    for (const QStringList &command : commands) {
        auto pendingRun = runner_.run(command.first(), command.mid(1));
        const CommandResult result = co_await pendingRun;
        if (!result.ok()) {
            // Only the program and its first argument are logged, which leaves the proxy values
            // out of the log.
            commonPrint().log(QStringLiteral("system proxy command failed: ") + command.first() + u' ' +
                                  command.mid(1, 1).join(u' ') + QStringLiteral(" exit code ") +
                                  QString::number(result.exitCode),
                              LogLevel::warning);
            co_return false;
        }
    }
    co_return true;
}

// Gives a list holding one command so that callers can append it with += or pass it straight to
// runAll().
QList<QStringList> LinuxProxy::kdeWrite(const LinuxProxyTools &tools, const QString &key, const QString &value) const {
    return {{tools.writer, QStringLiteral("--file"), kKdeFile, QStringLiteral("--group"), kKdeGroup,
             QStringLiteral("--key"), key, value}};
}

QList<QStringList> LinuxProxy::kdeReparse(const LinuxProxyTools &tools) const {
    // With no command to run, runAll() reports success and reparse() does nothing.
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
        // The result is dropped because runAll() has already logged a failing exit code, and the
        // written setting stands without the signal.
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
    // Must finish before the first write; afterwards the desktop would show our own values as the
    // ones to give back.
    co_await saveBeforeStart(t, port);
    const QString portText = QString::number(port);
    const QStringList entries = linuxBypassList(bypass);
    QList<QStringList> commands;
    if (t.desktop == LinuxProxyDesktop::gnome) {
        static const QStringList kinds{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("socks")};
        // HTTP comes first, as in settingKeys(), so after a failure half-way the HTTP host already
        // shows that the setting is ours.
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
        // linuxBypassList() has dropped entries that hold commas, so the joined text splits back
        // into the same entries.
        commands += kdeWrite(t, QStringLiteral("NoProxyFor"), entries.join(u','));
        commands += kdeWrite(t, QStringLiteral("ProxyType"), QStringLiteral("1"));
    }
    auto pendingRunAll = runAll(commands);
    const bool written = co_await pendingRunAll;
    if (!written)
        co_return false;
    // Sent only after all the values are written, so applications do not read a half-written
    // setting.
    if (t.desktop == LinuxProxyDesktop::kde) {
        auto pendingReparse = reparse(t);
        co_await pendingReparse;
    }
    co_return true;
}

// Writes only the mode; the host, port and bypass values stay as they are but are no longer used.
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

// Stopping needs nothing from start() in this run: ownership is worked out from the desktop's
// values and the saved record.
QCoro::Task<bool> LinuxProxy::stop() { co_return co_await clearStale(); }

QCoro::Task<bool> LinuxProxy::clearStale() {
    const std::optional<LinuxProxyTools> found = co_await tools();
    // Without the desktop's tools nothing of ours can be set, so nothing is
    // left to clear; keeping the ownership record would only repeat this
    // failure at every start.
    if (!found)
        co_return true;
    co_return co_await handBack(*found);
}

QCoro::Task<std::optional<QString>> LinuxProxy::readRaw(LinuxProxyTools t, QString schemaOrGroup, QString key) {
    QStringList command;
    if (t.desktop == LinuxProxyDesktop::gnome)
        command = {t.reader, QStringLiteral("get"), schemaOrGroup, key};
    else
        command = {t.reader,      QStringLiteral("--file"), kKdeFile, QStringLiteral("--group"),
                   schemaOrGroup, QStringLiteral("--key"),  key};
    const CommandResult result = co_await runner_.run(command.first(), command.mid(1));
    if (!result.ok())
        co_return std::nullopt;
    // Only the surrounding blanks go; GVariant quotes stay, because the writer needs them when the
    // value is put back.
    co_return QString::fromUtf8(result.output).trimmed();
}

QCoro::Task<std::optional<QString>> LinuxProxy::readValue(LinuxProxyTools t, QString schemaOrGroup, QString key) {
    const std::optional<QString> raw = co_await readRaw(t, schemaOrGroup, key);
    if (!raw)
        co_return std::nullopt;
    co_return unquoteGvariant(*raw);
}

// All or nothing: one failed read discards the rest, so a record never lacks a key it should
// restore.
QCoro::Task<std::optional<QList<SavedProxySetting::Value>>> LinuxProxy::readSetting(LinuxProxyTools t) {
    QList<SavedProxySetting::Value> values;
    for (const SettingKey &k : settingKeys(t.desktop)) {
        const std::optional<QString> value = co_await readRaw(t, k.group, k.key);
        if (!value)
            co_return std::nullopt;
        values.append({k.group, k.key, *value});
    }
    co_return values;
}

QCoro::Task<std::optional<SavedProxySetting>> LinuxProxy::savedSetting() {
    if (!savedLoaded_) {
        // Set whether or not a record is found, so a missing or malformed one is not looked up
        // again.
        savedLoaded_ = true;
        const std::optional<QString> text = co_await preferences().getText(kSavedKey);
        saved_ = text ? SavedProxySetting::fromJsonText(*text) : std::nullopt;
    }
    // A copy is returned so that saved_ itself is not moved from, for the reason given in tools().
    std::optional<SavedProxySetting> copy = saved_;
    co_return copy;
}

QCoro::Task<void> LinuxProxy::keepSaved(std::optional<SavedProxySetting> saved) {
    // The copy in memory is updated before storing, so this run can still hand the setting back
    // when the write fails.
    savedLoaded_ = true;
    saved_ = saved;
    // An empty argument means the hand-back is finished, and the stored record is removed.
    const bool stored = saved ? co_await preferences().setText(kSavedKey, QString::fromUtf8(saved->toJsonText()))
                              : co_await preferences().removeKey(kSavedKey);
    if (!stored)
        commonPrint().log(QStringLiteral("the desktop's previous proxy setting could not be stored"),
                          LogLevel::warning);
}

QCoro::Task<void> LinuxProxy::saveBeforeStart(LinuxProxyTools t, int port) {
    // Without a reader nothing can be saved: stopping switches the proxy off.
    if (t.reader.isEmpty())
        co_return;
    const std::optional<QList<SavedProxySetting::Value>> now = co_await readSetting(t);
    if (!now) {
        commonPrint().log(QStringLiteral("the desktop's proxy setting could not be read; stopping will switch it off"),
                          LogLevel::warning);
        co_return;
    }
    const LinuxProxyDesktop d = t.desktop;
    // Judged by the HTTP host alone and not by the mode, because a start that failed before its
    // last step leaves the host ours with the mode still off.
    const bool loopback = isLoopbackHost(d, valueOf(*now, httpGroup(d), httpKey(d)));
    std::optional<SavedProxySetting> saved = co_await savedSetting();
    // A saved setting waits to be handed back while the desktop's HTTP host
    // is still ours (written first by a start, also by one that failed
    // half-way): what the desktop holds now is then not the user's. Any
    // other value is the user's newer setting, saved in its place.
    const bool keep = saved && saved->desktop == d && loopback;
    if (!keep) {
        saved = SavedProxySetting{d, port, *now};
        // The desktop already points at the loopback address with nothing
        // saved: a run before this one left it (or the saved setting was
        // lost). Handing that back would leave a dead proxy set.
        if (loopback) {
            for (SavedProxySetting::Value &v : saved->values)
                if (v.group == modeGroup(d) && v.key == modeKey(d))
                    v.value = offMode(d);
        }
    }
    // Updated even when older values are kept: after start(7890) and then start(7891) without a
    // stop, the record still holds the user's values but expects 7891.
    saved->port = port;
    co_await keepSaved(saved);
}

QCoro::Task<bool> LinuxProxy::handBack(LinuxProxyTools t) {
    // Without a reader ownership cannot be checked, so the proxy is switched off whatever it
    // points at.
    if (t.reader.isEmpty()) {
        const bool off = co_await switchOff(t);
        if (off)
            co_await keepSaved(std::nullopt);
        co_return off;
    }
    const std::optional<SavedProxySetting> saved = co_await savedSetting();
    const LinuxProxyDesktop d = t.desktop;
    // The port is present only when a record for this desktop exists, and below it also serves as
    // the sign of that. A record made under the other desktop is ignored; the check then accepts
    // any loopback port.
    const std::optional<int> port = saved && saved->desktop == d ? std::optional<int>(saved->port) : std::nullopt;
    const std::optional<QString> mode = co_await readRaw(t, modeGroup(d), modeKey(d));
    bool ours = false;
    // With another mode, such as off or automatic, the proxy is not ours, so the host need not be
    // read.
    if (d == LinuxProxyDesktop::gnome ? mode && unquoteGvariant(*mode) == QStringLiteral("manual")
                                      : mode == QStringLiteral("1")) {
        const std::optional<QString> host = co_await readRaw(t, httpGroup(d), httpKey(d));
        std::optional<QString> portText;
        // The extra read is made only when it can decide something: GNOME, a port to compare with,
        // and a host that is already loopback.
        if (d == LinuxProxyDesktop::gnome && port && host && unquoteGvariant(*host) == kLoopback)
            portText = co_await readRaw(t, httpGroup(d), QStringLiteral("port"));
        ours = pointsAtLoopback(d, mode, host, portText, port);
        // A hand-back cut short by a failed write: it writes the HTTP host
        // first and the mode last, so the proxy is still on with the saved
        // host. Finishing it is what was asked.
        const std::optional<QString> savedHost = port ? valueOf(saved->values, httpGroup(d), httpKey(d)) : std::nullopt;
        if (!ours && host && savedHost == *host && !isLoopbackHost(d, savedHost))
            ours = true;
    }
    if (!ours) {
        commonPrint().log(QStringLiteral("the system proxy no longer points at this application; left as it is"));
        co_await keepSaved(std::nullopt);
        co_return true;
    }
    // A port implies a record, so reading *saved is valid in that branch.
    const bool done = port ? co_await restore(t, *saved) : co_await switchOff(t);
    // The record is dropped only after success; after a failure it stays, so the next stop() or
    // clearStale() can try again.
    if (done)
        co_await keepSaved(std::nullopt);
    co_return done;
}

QCoro::Task<bool> LinuxProxy::restore(LinuxProxyTools t, SavedProxySetting saved) {
    QList<QStringList> commands;
    for (const SettingKey &k : settingKeys(t.desktop)) {
        std::optional<QString> value = valueOf(saved.values, k.group, k.key);
        const bool isMode = k.key == modeKey(t.desktop);
        // Only the mode is validated, because it decides whether the proxy is on; a missing or
        // unknown one becomes off.
        if (isMode && (!value || !knownMode(t.desktop, *value)))
            value = offMode(t.desktop);
        // Another key without a saved value is left as the desktop has it.
        if (!value)
            continue;
        // The value is already the literal that the reader printed; passing it through
        // gvariantString() would quote it twice.
        if (t.desktop == LinuxProxyDesktop::gnome)
            commands.append({t.writer, QStringLiteral("set"), k.group, k.key, *value});
        else
            commands += kdeWrite(t, k.key, *value);
    }
    // Commands run in settingKeys() order, so a failure before the end leaves the mode unwritten
    // and the caller keeps the record.
    const bool written = co_await runAll(commands);
    if (!written)
        co_return false;
    if (t.desktop == LinuxProxyDesktop::kde)
        co_await reparse(t);
    co_return true;
}

} // namespace veltrin
