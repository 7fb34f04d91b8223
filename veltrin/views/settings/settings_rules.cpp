/*
 * Holds the tables and rules behind the settings forms: which rows there are, in what section and
 * order, when they show, and how an input is tidied, checked and turned into writes. The schema
 * functions assemble field descriptions whose callbacks receive a FormView, so a rule can depend
 * on the current value of another setting. Problem functions return a message, or nullopt when the
 * value is acceptable. Functions that return writes let one switch change several settings
 * together, and the port table is shared by the ports form's schema and its reset.
 */
#include "veltrin/views/settings/settings_rules.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/config/config_defaults.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/l10n/app_localizations.h"

namespace veltrin::settings_views {

using forms::FieldChoice;
using forms::FieldKind;
using forms::FieldSpec;
using forms::FieldWrite;
using forms::FormSchema;
using forms::FormView;

namespace {

// Reads the bytes as Latin-1, so it suits keys and plain ASCII texts and not UTF-8 literals with
// other characters.
QString s(const char *text) { return QString::fromLatin1(text); }

bool simpleMode(const FormView &form) { return form.valueOf(s("simpleMode")).toBool(); }
// Given as a field's `shown` rule, this hides the row in simple mode.
bool full(const FormView &form) { return !simpleMode(form); }

// A value of spaces alone counts as empty. The label goes into the message, so callers pass the
// translated name of the field.
std::optional<QString> nonEmpty(const QString &label, const QVariant &value) {
    if (value.toString().trimmed().isEmpty())
        return currentAppLocalizations().emptyTip(label);
    return std::nullopt;
}

// Has the signature of a normalise callback, which is why it takes and returns a QVariant.
QVariant trimmed(const QVariant &value) { return value.toString().trimmed(); }

// An empty `managed` is passed for settings without a managed key. The result is a plain value, so
// callers go on to change members such as `shown` or `writes` before adding it to a schema. The
// initialisers follow the member order of FieldSpec, as C++ requires.
FieldSpec toggle(const char *key, const char *label, const char *section, const char *managed) {
    return FieldSpec{.key = s(key),
                     .kind = FieldKind::Toggle,
                     .labelKey = s(label),
                     .section = s(section),
                     .managedKey = s(managed)};
}

// Empty parts are dropped and leave no blank line, so a footer can pass QString() for a sentence
// that does not apply.
QString lines(std::initializer_list<QString> parts) {
    QStringList shown;
    for (const QString &part : parts)
        if (!part.isEmpty())
            shown.append(part);
    return shown.join(u'\n');
}

} // namespace

// Covers the managed keys used by generalSchema and also the five of portFields, although the
// general form has a single row for the ports. A field that gains a managed key in either table
// needs it here too.
QStringList generalManagedKeys() {
    return {s("app.minimizeOnExit"),   s("app.autoLaunch"),          s("app.silentLaunch"),
            s("app.autoRun"),          s("app.autoCheckUpdate"),     s("app.openLogs"),
            s("app.closeConnections"), s("clash.allow-lan"),         s("clash.authentication"),
            s("clash.ipv6"),           s("clash.find-process-mode"), s("clash.tcp-concurrent"),
            s("clash.unified-delay"),  s("clash.geodata-loader"),    s("clash.external-controller"),
            s("clash.secret"),         s("clash.log-level"),         s("clash.mixed-port"),
            s("clash.port"),           s("clash.socks-port"),        s("clash.redir-port"),
            s("clash.tproxy-port")};
}

// A colon would end the name in the usual user:password notation, so all of them are removed: "
// ann:1 " becomes "ann1".
QString normalisedAccount(const QString &text) { return text.trimmed().remove(u':'); }

std::optional<QString> testUrlProblem(const QString &text) {
    const AppLocalizations &texts = currentAppLocalizations();
    // Blank text is tested first so that it gets the message for an empty field and not the one
    // for a bad URL. The text is trimmed here as well, so the answer does not depend on the caller
    // having done it.
    if (text.trimmed().isEmpty())
        return texts.emptyTip(texts.testUrl());
    if (!isUrl(text.trimmed()))
        return texts.urlTip(texts.testUrl());
    return std::nullopt;
}

// Gives the writes for the authentication switch. Turning it on without a stored user name creates
// an account; in the other cases just the enable flag changes, so switching off and on again keeps
// the name and password.
QList<FieldWrite> authenticationWrites(bool on, const QVariantMap &stored, const std::function<QString(int)> &random) {
    const QString key = s("networkSetting.authentication");
    const QString managed = s("clash.authentication");
    if (on && stored.value(s("username")).toString().isEmpty()) {
        // Starts from a copy of the stored map, because the whole map is written back and entries
        // not set here would otherwise be lost. One write carries the flag, the name and the
        // password, so the switch is not seen on with the account still missing. A password stored
        // without a name is replaced too.
        QVariantMap next = stored;
        next.insert(s("enable"), true);
        next.insert(s("username"), random(kGeneratedUserLength));
        next.insert(s("password"), random(kGeneratedPasswordLength));
        return {{key, next, managed}};
    }
    // Addresses the single member ".enable" under the same managed key as the whole map.
    return {{key + s(".enable"), on, managed}};
}

// The address doubles as the switch: the fixed address means on, an empty text means off. Turning
// on with a stored secret gives one write, turning on without one gives two, and turning off gives
// one and leaves the secret stored.
QList<FieldWrite> controllerWrites(bool on, const QString &storedSecret, const std::function<QString(int)> &random) {
    QList<FieldWrite> writes{{s("patchClashConfig.externalController"),
                              on ? QString::fromUtf16(kControllerAddress) : QString(), s("clash.external-controller")}};
    // An open controller without a secret answers any local process.
    if (on && storedSecret.isEmpty())
        writes.append({s("patchClashConfig.secret"), random(kGeneratedSecretLength), s("clash.secret")});
    return writes;
}

// One definition serves the general form, the hosts form and that page's field key, so the three
// cannot disagree. The title is a fixed text, hence `label` and not `labelKey`.
FieldSpec hostsField() {
    return FieldSpec{.key = s("patchClashConfig.hosts"),
                     .kind = FieldKind::Map,
                     .label = s("Hosts"),
                     .section = s("core"),
                     .shown = full};
}

FormSchema hostsSchema() {
    FormSchema schema;
    schema.fields = {hostsField()};
    return schema;
}

// Builds the general page section by section, in the order the rows are added. Rows with the
// `full` rule, or with one that includes it, disappear in simple mode.
FormSchema generalSchema() {
    // This and the two conditions below are captured by value in the fields' callbacks, which run
    // after this function has returned.
    const auto random = [](int n) { return generateRandomSecret(n); };
    // Also requires full mode, so the account and password rows stay hidden in simple mode even
    // when authentication is stored as on.
    const auto authOn = [](const FormView &form) {
        return full(form) && form.valueOf(s("networkSetting.authentication.enable")).toBool();
    };
    // On means a non-empty address, the same reading that the controller's isOn uses below.
    const auto controllerOn = [](const FormView &form) {
        return full(form) && !form.valueOf(s("patchClashConfig.externalController")).toString().isEmpty();
    };

    QList<FieldSpec> fields;
    // The on-demand row is an action that opens a page and has the `full` rule; the section's
    // footer drops its description by the same condition, so the two have to be changed together.
    fields << toggle("appSetting.autoLaunch", "autoLaunch", "startupAndBackground", "app.autoLaunch")
           << toggle("appSetting.silentLaunch", "silentLaunch", "startupAndBackground", "app.silentLaunch")
           << toggle("appSetting.autoRun", "autoRun", "startupAndBackground", "app.autoRun")
           << FieldSpec{.key = s("page.onDemand"),
                        .kind = FieldKind::Action,
                        .labelKey = s("onDemand"),
                        .section = s("startupAndBackground"),
                        .shown = full,
                        .opens = true}
           << toggle("appSetting.minimizeOnExit", "minimizeOnExit", "startupAndBackground", "app.minimizeOnExit")
           << toggle("appSetting.autoCheckUpdate", "autoCheckUpdate", "requestsAndUpdates", "app.autoCheckUpdate");

    // Inbound.
    fields << FieldSpec{.key = s("patchClashConfig.mixedPort"),
                        .kind = FieldKind::Picker,
                        .labelKey = s("port"),
                        .section = s("inbound"),
                        .shown = full};
    FieldSpec lan = toggle("patchClashConfig.allowLan", "allowLan", "inbound", "clash.allow-lan");
    lan.shown = full;
    // A switch over a text setting: its on value is the fixed address and its off value the empty
    // text.
    FieldSpec controller =
        toggle("patchClashConfig.externalController", "externalController", "inbound", "clash.external-controller");
    controller.onValue = QString::fromUtf16(kControllerAddress);
    controller.offValue = QString();
    // Tests for any text and not for the fixed address, so a different stored address still shows
    // the switch as on.
    controller.isOn = [](const QVariant &value) { return !value.toString().isEmpty(); };
    controller.shown = full;
    // Replaces the plain write of the value, because turning the controller on may also have to
    // store a new secret. The secret is read from the form when the switch is used.
    controller.writes = [random](const QVariant &value, const FormView &form) {
        return controllerWrites(!value.toString().isEmpty(), form.valueOf(s("patchClashConfig.secret")).toString(),
                                random);
    };
    FieldSpec secret{.key = s("patchClashConfig.secret"),
                     .kind = FieldKind::Secret,
                     .labelKey = s("externalControllerSecret"),
                     .section = s("inbound"),
                     .maxLength = 512,
                     .normalise = trimmed,
                     .shown = controllerOn,
                     .managedKey = s("clash.secret")};
    // The field is the ".enable" member, but its writes need the whole authentication map, read
    // from the parent key, to see whether a user name is stored.
    FieldSpec auth =
        toggle("networkSetting.authentication.enable", "authentication", "inbound", "clash.authentication");
    auth.shown = full;
    auth.writes = [random](const QVariant &value, const FormView &form) {
        return authenticationWrites(value.toBool(), form.valueOf(s("networkSetting.authentication")).toMap(), random);
    };
    // Account and password carry the managed key of the switch, so the three share one lock. Both
    // refuse a blank value while they are shown.
    FieldSpec account{.key = s("networkSetting.authentication.username"),
                      .kind = FieldKind::Text,
                      .labelKey = s("account"),
                      .section = s("inbound"),
                      .maxLength = 128,
                      .normalise = [](const QVariant &v) { return QVariant(normalisedAccount(v.toString())); },
                      .validate = [](const QVariant &v,
                                     const FormView &) { return nonEmpty(currentAppLocalizations().account(), v); },
                      .shown = authOn,
                      .managedKey = s("clash.authentication")};
    FieldSpec password{.key = s("networkSetting.authentication.password"),
                       .kind = FieldKind::Secret,
                       .labelKey = s("password"),
                       .section = s("inbound"),
                       .maxLength = 512,
                       .normalise = trimmed,
                       .validate = [](const QVariant &v,
                                      const FormView &) { return nonEmpty(currentAppLocalizations().password(), v); },
                       .shown = authOn,
                       .managedKey = s("clash.authentication")};
    // The dependent rows come right after their switch: the secret after the controller, the
    // account and password after authentication.
    fields << lan << controller << secret << auth << account << password;

    // Connection.
    const auto fullToggle = [&](const char *key, const char *label, const char *section, const char *managed) {
        // Capturing by reference is fine here, since the lambda is used only inside this function
        // and the field it returns keeps no reference to it.
        FieldSpec field = toggle(key, label, section, managed);
        field.shown = full;
        return field;
    };
    QList<FieldChoice> timeouts;
    // A choice is a value, a text key and a fixed text. These use the fixed text, so 500 is shown
    // as "500 ms" while the number itself is the value.
    for (int ms : {500, 1000, 2000, 5000, 8000})
        timeouts.append({ms, {}, QString::number(ms) + s(" ms")});
    // The test URL is trimmed and checked by testUrlProblem, and its reset value comes from the
    // configuration defaults. In the process mode the first text of a choice is what gets stored
    // and the second is just a text key: "off" is shown under "disabled". The last switch, for
    // proxy-only statistics, has no managed key.
    fields << FieldSpec{.key = s("appSetting.testUrl"),
                        .kind = FieldKind::Text,
                        .labelKey = s("testUrl"),
                        .section = s("connection"),
                        .maxLength = 2048,
                        .resetValue = QString::fromLatin1(configDefaults::kDefaultTestUrl),
                        .normalise = trimmed,
                        .validate = [](const QVariant &v, const FormView &) { return testUrlProblem(v.toString()); },
                        .shown = full}
           << FieldSpec{.key = s("appSetting.delayTestTimeout"),
                        .kind = FieldKind::Options,
                        .labelKey = s("delayTestTimeout"),
                        .section = s("connection"),
                        .choices = timeouts,
                        .shown = full}
           << fullToggle("patchClashConfig.unifiedDelay", "unifiedDelay", "connection", "clash.unified-delay")
           << fullToggle("patchClashConfig.tcpConcurrent", "tcpConcurrent", "connection", "clash.tcp-concurrent")
           << FieldSpec{.key = s("patchClashConfig.findProcessMode"),
                        .kind = FieldKind::Options,
                        .labelKey = s("findProcessMode"),
                        .section = s("connection"),
                        .choices = {{s("always"), s("findProcessAlways"), {}},
                                    {s("strict"), s("findProcessStrict"), {}},
                                    {s("off"), s("disabled"), {}}},
                        .shown = full,
                        .managedKey = s("clash.find-process-mode")}
           << fullToggle("appSetting.closeConnections", "autoCloseConnections", "connection", "app.closeConnections")
           << fullToggle("appSetting.onlyStatisticsProxy", "onlyStatisticsProxy", "connection", "");

    // Core.
    FieldSpec ipv6 = fullToggle("patchClashConfig.ipv6", "", "core", "clash.ipv6");
    // The key that toggle() filled in is cleared in favour of a fixed title.
    ipv6.labelKey.clear();
    ipv6.label = s("IPv6");
    FieldSpec geodata = fullToggle("patchClashConfig.geodataLoader", "geodataLoader", "core", "clash.geodata-loader");
    // The setting is a text, so the two switch positions are given as the two texts to store.
    geodata.onValue = s("memconservative");
    geodata.offValue = s("standard");
    fields << ipv6 << hostsField() << fullToggle("networkSetting.appendSystemDns", "appendSystemDns", "core", "")
           << geodata;

    // Logs and diagnostics.
    QList<FieldChoice> levels;
    // The stored level doubles as its visible text, so these words are not looked up as text keys.
    for (const char *level : {"debug", "info", "warning", "error", "silent"})
        levels.append({s(level), {}, s(level)});
    // The keys of the action rows name something to do and not a stored setting, so those rows
    // have no managed key. Resetting the app is the one row marked as destructive.
    fields << FieldSpec{.key = s("patchClashConfig.logLevel"),
                        .kind = FieldKind::Options,
                        .labelKey = s("logLevel"),
                        .section = s("logsAndDiagnostics"),
                        .choices = levels,
                        .shown = full,
                        .managedKey = s("clash.log-level")}
           << toggle("appSetting.openLogs", "logcat", "logsAndDiagnostics", "app.openLogs")
           << FieldSpec{.key = s("system.openLogsFolder"),
                        .kind = FieldKind::Action,
                        .labelKey = s("openLogsFolder"),
                        .section = s("logsAndDiagnostics")}
           << FieldSpec{.key = s("managedSettings.releaseAllAsking"),
                        .kind = FieldKind::Action,
                        .labelKey = s("returnAllToProvider"),
                        .section = s("logsAndDiagnostics")}
           << FieldSpec{.key = s("store.resetAppAsking"),
                        .kind = FieldKind::Action,
                        .labelKey = s("resetApp"),
                        .section = s("logsAndDiagnostics"),
                        .destructive = true};

    FormSchema schema;
    schema.fields = fields;
    // The texts are fetched on each call, so a footer follows the language current at that time.
    // The return type is spelled out because the final `return {}` gives the compiler nothing to
    // deduce it from.
    schema.footer = [](const QString &section, const FormView &form) -> QString {
        const AppLocalizations &texts = currentAppLocalizations();
        if (section == QLatin1String("startupAndBackground"))
            return lines(
                {texts.silentLaunchDesc(), texts.autoRunDesc(), simpleMode(form) ? QString() : texts.onDemandDesc()});
        if (section == QLatin1String("inbound")) {
            // Names the stored address, or the one that switching on would write while the
            // controller is off.
            const QString address = form.valueOf(s("patchClashConfig.externalController")).toString();
            return lines(
                {texts.externalControllerDesc(address.isEmpty() ? QString::fromUtf16(kControllerAddress) : address),
                 texts.authenticationDesc()});
        }
        if (section == QLatin1String("connection"))
            return texts.autoCloseConnectionsDesc();
        if (section == QLatin1String("core"))
            return texts.ipv6Desc();
        if (section == QLatin1String("logsAndDiagnostics"))
            return texts.logcatDesc();
        return {};
    };
    return schema;
}

// The single table of the ports: setting key, text key, managed key, whether 0 is accepted, and
// the value a reset writes. The mixed port is the only one that must have a number other than 0,
// and it resets to 7890; the others reset to 0. The list is built on first use and lives until the
// program ends, so returning a reference is sound, and its order is the order of the form's rows.
const QList<PortField> &portFields() {
    static const QList<PortField> fields{
        {"patchClashConfig.mixedPort", "mixedPort", "clash.mixed-port", false, 7890},
        {"patchClashConfig.port", "port", "clash.port", true, 0},
        {"patchClashConfig.socksPort", "socksPort", "clash.socks-port", true, 0},
        {"patchClashConfig.redirPort", "redirPort", "clash.redir-port", true, 0},
        {"patchClashConfig.tproxyPort", "tproxyPort", "clash.tproxy-port", true, 0},
    };
    return fields;
}

// Returns the first problem found, so the order of the tests decides the message: empty, not a
// number, out of range, then in conflict. With an unlocked port that accepts zero, "" gets the
// empty tip, "80x" the number tip, "80" the port tip, and "0" passes.
std::optional<QString> portProblem(const QString &label, const QString &text, bool acceptsZero, bool locked,
                                   const QStringList &others) {
    const AppLocalizations &texts = currentAppLocalizations();
    if (text.isEmpty())
        return texts.emptyTip(label);
    bool number = false;
    const qint64 value = text.toLongLong(&number);
    if (!number)
        return texts.numberTip(label);
    // Returns before the conflict test, so several ports can be 0 at the same time. For the mixed
    // port, which does not accept zero, an unlocked 0 goes on to the range test and is refused.
    if (value == 0 && acceptsZero)
        return std::nullopt;
    // 1024 and 49151 are accepted, 1023 and 49152 refused. A locked port skips the range, as the
    // user cannot change it, but is still compared with the other ports.
    if (!locked && (value < 1024 || value > 49151))
        return texts.portTip(label);
    // Another port whose text is not a number is passed over here; its own check reports it. An
    // unlocked value is at least 1024 by now, so other ports left at 0 cannot match it.
    for (const QString &other : others) {
        bool otherNumber = false;
        const qint64 port = other.trimmed().toLongLong(&otherNumber);
        if (otherNumber && port == value)
            return texts.portConflictTip();
    }
    return std::nullopt;
}

// Turns the port table into number fields without sections. Each field checks itself against the
// others, so editing one port can create or clear a conflict shown on another.
FormSchema portsSchema() {
    FormSchema schema;
    schema.checksAtOnce = true;
    const QList<PortField> &ports = portFields();
    for (const PortField &port : ports) {
        // The key, text key and zero flag are copied into locals so that the check can capture
        // them by value.
        const QString key = s(port.key);
        const QString labelKey = s(port.labelKey);
        const bool acceptsZero = port.acceptsZero;
        // Five characters are enough for the highest port accepted, 49151.
        schema.fields.append(FieldSpec{.key = key,
                                       .kind = FieldKind::Number,
                                       .labelKey = labelKey,
                                       .hintKey = s("required"),
                                       .maxLength = 5,
                                       .inPlace = true,
                                       // Digits become the number the patch stores; other text stays
                                       // as typed (and is refused).
                                       .normalise =
                                           [](const QVariant &v) {
                                               // "07890" becomes the number 7890, while "78x" stays
                                               // a text and fails the number test.
                                               bool number = false;
                                               const qint64 value = v.toString().toLongLong(&number);
                                               return number ? QVariant(value) : QVariant(v.toString());
                                           },
                                       .validate =
                                           [key, labelKey, acceptsZero](const QVariant &value, const FormView &form) {
                                               // The other ports are read from the form, so two
                                               // ports edited in the same draft are compared with
                                               // each other before anything is saved. A port leaves
                                               // itself out, or it would always conflict with its
                                               // own value.
                                               QStringList others;
                                               for (const PortField &other : portFields())
                                                   if (s(other.key) != key)
                                                       others.append(form.valueOf(s(other.key)).toString());
                                               // The label is looked up when the check runs, not
                                               // when the schema is built, so the message follows
                                               // the current language.
                                               return portProblem(forms::formText(labelKey), value.toString(),
                                                                  acceptsZero, form.lockedOf(key), others);
                                           },
                                       .managedKey = s(port.managedKey)});
    }
    return schema;
}

// Holds the managed keys of the rows in networkSchema plus five that none of its rows uses: the
// MTU, the congestion controller, the routing mark and the two route lists. A new row with a
// managed key needs it added here.
QStringList networkManagedKeys() {
    return {s("clash.tun.enable"),
            s("clash.tun.mtu"),
            s("clash.tun.congestion-controller"),
            s("clash.tun.stack"),
            s("clash.interface-name"),
            s("clash.disable-keep-alive"),
            s("clash.keep-alive-idle"),
            s("clash.keep-alive-interval"),
            s("clash.routing-mark"),
            s("clash.tun.route-address"),
            s("clash.tun.route-exclude-address")};
}

namespace {

// Equal to 2^32 - 1, the largest unsigned 32-bit integer. It needs qint64, and its ten digits are
// why the keep-alive fields allow ten characters.
constexpr qint64 kKeepAliveMax = 4294967295LL;

// A typed number: the integer it reads as, else the text as typed (which
// the check refuses).
QVariant typedInteger(const QVariant &given) {
    // " 30 " becomes the integer 30 and "3x" stays the text "3x". The type of the result carries
    // the outcome, and keepAliveProblem relies on it.
    const QString text = given.toString().trimmed();
    bool number = false;
    const qint64 value = text.toLongLong(&number);
    return number ? QVariant(value) : QVariant(text);
}

// Used both for the visibility of the interface name row and for its sentence in the footer, so
// the two appear and vanish together.
bool customInterface(const FormView &form) {
    return form.valueOf(s("patchClashConfig.interfaceNameMode")).toString() == u"custom";
}

} // namespace

// Expects a value that typedInteger has already handled: a QString here means the text did not
// read as an integer. Even the text "15" would be refused if it came in unconverted.
std::optional<QString> keepAliveProblem(const QString &label, const QVariant &value) {
    if (value.typeId() == QMetaType::QString)
        return forms::formText(s("numberTip"), {label});
    const qint64 n = value.toLongLong();
    // Both ends are accepted. Ten characters can still exceed the maximum: 9999999999 fits the
    // field and is refused here.
    if (n < 0 || n > kKeepAliveMax)
        return forms::formText(s("numberRangeTip"), {label, s("0"), QString::number(kKeepAliveMax)});
    return std::nullopt;
}

// Builds the network page's own rows in the sections system, options, tun and outbound.
// NetworkSettingsPage later inserts the override's rows and wraps the footer, so the section names
// are shared knowledge between the two.
FormSchema networkSchema() {
    // Makes the two keep-alive rows, which differ in key, label, reset value and managed key. The
    // check captures `label` as a bare pointer, so it has to point at a string literal or
    // something else that outlives the schema.
    const auto keepAlive = [](const char *key, const char *label, qint64 reset, const char *managed) {
        return FieldSpec{
            .key = s(key),
            .kind = FieldKind::Number,
            .labelKey = s(label),
            .section = s("outbound"),
            .maxLength = 10,
            .resetValue = QString::number(reset),
            .normalise = typedInteger,
            .validate = [label](const QVariant &v,
                                const FormView &) { return keepAliveProblem(forms::formText(s(label)), v); },
            .valueText = [](const QVariant &v) { return forms::formText(s("secondsCount"), {v.toLongLong()}); },
            .managedKey = s(managed)};
    };
    QList<FieldChoice> stacks;
    // As with the log levels, the stored text is also the visible one.
    for (const char *stack : {"gvisor", "system", "mixed", "mips"})
        stacks.append({s(stack), {}, s(stack)});
    QList<FieldSpec> fields;
    fields << toggle("networkSetting.systemProxy", "systemProxy", "system", "")
           << FieldSpec{.key = s("networkSetting.bypassDomain"),
                        .kind = FieldKind::List,
                        .labelKey = s("bypassDomain"),
                        .section = s("system"),
                        .maxLength = 512,
                        .valueText =
                            [](const QVariant &v) {
                                // An empty list is shown as a word for none, so the count text
                                // never has to express zero.
                                const qsizetype n = v.toStringList().size();
                                return n == 0 ? forms::formText(s("none")) : forms::formText(s("itemsCount"), {int(n)});
                            }} // Starts the store apps' loopback tool where there is one; a
                               // system without it (every one but Windows) does nothing.
           << FieldSpec{.key = s("network.loopback"),
                        .kind = FieldKind::Action,
                        .labelKey = s("loopback"),
                        .section = s("system")};
    // The interface mode and the interface name share one managed key and so lock together. The
    // name row shows in custom mode alone, and there a blank name is refused.
    fields << toggle("patchClashConfig.tun.enable", "tun", "options", "clash.tun.enable")
           << FieldSpec{.key = s("patchClashConfig.tun.stack"),
                        .kind = FieldKind::Options,
                        .labelKey = s("stackMode"),
                        .section = s("options"),
                        .choices = stacks,
                        .managedKey = s("clash.tun.stack")}
           << FieldSpec{.key = s("patchClashConfig.interfaceNameMode"),
                        .kind = FieldKind::Options,
                        .labelKey = s("interfaceNameMode"),
                        .section = s("options"),
                        .choices = {{s("clear"), s("interfaceNameModeClear"), {}},
                                    {s("follow"), s("interfaceNameModeFollow"), {}},
                                    {s("custom"), s("interfaceNameModeCustom"), {}}},
                        .managedKey = s("clash.interface-name")}
           << FieldSpec{.key = s("patchClashConfig.interfaceName"),
                        .kind = FieldKind::Text,
                        .labelKey = s("interfaceName"),
                        .section = s("options"),
                        .maxLength = 64,
                        .normalise = trimmed,
                        .validate = [](const QVariant &v,
                                       const FormView &) { return nonEmpty(forms::formText(s("interfaceName")), v); },
                        .shown = customInterface,
                        .managedKey = s("clash.interface-name")};
    // The one row of the "tun" section here. NetworkSettingsPage looks for this section name and
    // inserts the override's rows directly after its fields, so another field of this section
    // belongs next to this one; under a different name the override's rows would end up at the end
    // of the form.
    fields << toggle("networkSetting.bypassPrivateRoute", "bypassPrivateRoute", "tun", "");
    fields << toggle("patchClashConfig.disableKeepAlive", "disableKeepAlive", "outbound", "clash.disable-keep-alive")
           << keepAlive("patchClashConfig.keepAliveIdle", "keepAliveIdle", 15, "clash.keep-alive-idle")
           << keepAlive("patchClashConfig.keepAliveInterval", "keepAliveIntervalDesc", 30, "clash.keep-alive-interval");
    FormSchema schema;
    schema.fields = fields;
    // The outbound section gets an empty footer. For "tun", NetworkSettingsPage appends the
    // descriptions of the overridden keys on a new line to the text returned here.
    schema.footer = [](const QString &section, const FormView &form) {
        if (section == u"system")
            return forms::formText(s("bypassDomainDesc"));
        if (section == u"options")
            return lines({forms::formText(s("tunDesc")),
                          customInterface(form) ? forms::formText(s("interfaceNameDesc")) : QString()});
        if (section == u"tun")
            return lines({forms::formText(s("bypassPrivateRouteDesc")), forms::formText(s("tunOverrideDesc"))});
        return QString();
    };
    return schema;
}

QList<FieldChoice> localeChoices() {
    // The first choice has a null value, which stands for the default and not for a particular
    // language.
    QList<FieldChoice> choices{{QVariant(), s("defaultText"), {}}};
    for (const char *code : {"en", "es", "fr", "ja", "ko", "ru"})
        choices.append({s(code), s(code), {}});
    // Added apart from the loop because its stored code and its text key differ, "zh_CN" against
    // "zhCN"; for the other languages one text serves as both.
    choices.append({s("zh_CN"), s("zhCN"), {}});
    return choices;
}

// Lists the rows of the settings hub. A page missing from `builtPages` gets no row at all, decided
// once when the schema is built; the `shown` rules of the remaining rows are asked of the form and
// can change while it is open. The language row does not depend on the built pages.
FormSchema hubSchema(const QStringList &builtPages) {
    // Makes a `shown` rule that is true while the navigation items contain an entry with this
    // label. The label is captured by value because the rule outlives the loop that makes it; an
    // empty or absent list hides the row.
    const auto navigationHas = [](const QString &label) {
        return [label](const FormView &form) {
            for (const QVariant &item : form.valueOf(s("moreToolsSelectorState.navigationItems")).toList())
                if (item.toMap().value(s("label")).toString() == label)
                    return true;
            return false;
        };
    };
    QList<FieldSpec> fields;
    // The destinations the dock or sidebar does not show, for the pages
    // that are built.
    const std::pair<const char *, const char *> destinations[] = {
        {"connections", "connections"}, {"dns", "dnsQueries"}, {"resources", "resources"}, {"logs", "logs"}};
    // The first text is the page's name, used for the built test, the row key and the navigation
    // lookup; the second is the text key of the title. They differ for "dns", which is titled
    // "dnsQueries". These rows have no section and come before the others.
    for (const auto &[label, title] : destinations) {
        if (!builtPages.contains(s(label)))
            continue;
        fields.append(FieldSpec{.key = s("page.") + s(label),
                                .kind = FieldKind::Action,
                                .labelKey = s(title),
                                .shown = navigationHas(s(label)),
                                .opens = true});
    }
    fields.append(FieldSpec{.key = s("appSetting.locale"),
                            .kind = FieldKind::Options,
                            .labelKey = s("language"),
                            .section = s("settings"),
                            .choices = localeChoices()});
    // A row that opens a built settings page: its title (`labelKey` or a
    // fixed `label`) and, for a row that comes and goes, `shown`, from
    // `row`.
    const auto pageRow = [&](const char *label, const char *section, FieldSpec row) {
        // Leaves without adding anything when the page is not built. Otherwise the key, kind,
        // section and `opens` are set here, overwriting whatever the caller gave: "general"
        // becomes "page.general".
        if (!builtPages.contains(s(label)))
            return;
        row.key = s("page.") + s(label);
        row.kind = FieldKind::Action;
        row.section = s(section);
        row.opens = true;
        fields.append(row);
    };
    // The calls below run in the order the rows appear, so moving one moves its row.
    pageRow("theme", "settings", {.labelKey = s("theme")});
    pageRow("general", "settings", {.labelKey = s("general")});
    // The added rules of every URL and file profile; the proxy-name filters.
    pageRow("addedRules", "settings", {.labelKey = s("addedRules")});
    pageRow("filters", "settings", {.labelKey = s("filters")});
    // The current profile's own sniffer, NTP and TUN sections, then the
    // global DNS override and the network page.
    pageRow("sniffer", "settings", {.labelKey = s("sniffer")});
    // NTP, like DNS below, has a fixed title; the other page rows name a text key.
    pageRow("ntp", "settings", {.label = s("NTP")});
    pageRow("tunOverride", "settings", {.labelKey = s("tun")});
    pageRow("dnsOverride", "settings", {.label = s("DNS")});
    pageRow("network", "settings", {.labelKey = s("network")});
    // The stored rule providers and scripts custom profiles and the
    // script extension use.
    pageRow("ruleProviders", "settings", {.labelKey = s("ruleProviders")});
    pageRow("script", "settings", {.labelKey = s("script")});
    // Other: the developer page while developer mode is on (never in
    // simple mode), and the about page.
    pageRow("developer", "other", {.labelKey = s("developerMode"), .shown = [](const FormView &form) {
                                       // Both settings are read through the form whenever the rule
                                       // is asked, so the row can come and go without a new
                                       // schema.
                                       return form.valueOf(s("appSetting.developerMode")).toBool() &&
                                              !form.valueOf(s("simpleMode")).toBool();
                                   }});
    pageRow("about", "other", {.labelKey = s("about")});
    FormSchema schema;
    schema.fields = fields;
    return schema;
}

} // namespace veltrin::settings_views
