#pragma once

// The settings screens as tables and rules: the general page's fields, the
// ports form's fields and checks, the controller and authentication rows'
// writes, and the settings hub's rows. Pure functions over the form kit's
// types; the page models (settings_pages.h) put them over the settings.

#include "veltrin/forms/form_field.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace veltrin::settings_views {

// The only controller address the page writes.
inline constexpr char16_t kControllerAddress[] = u"127.0.0.1:9090";
// Lengths of what is generated: the proxy user name and password, and the
// controller secret made when the controller is switched on without one.
inline constexpr int kGeneratedUserLength = 8;
inline constexpr int kGeneratedPasswordLength = 16;
inline constexpr int kGeneratedSecretLength = 32;

// The managed keys of the general page, in the order of its hint.
QStringList generalManagedKeys();
forms::FormSchema generalSchema();
// The hosts row (a map of host names to addresses, edited on a page of its
// own) and the draft form of that page: the one field.
forms::FieldSpec hostsField();
forms::FormSchema hostsSchema();

// One port of the ports form: its field key, label key, managed key,
// whether 0 (no port) is accepted and its reset value.
struct PortField {
    const char *key;
    const char *labelKey;
    const char *managedKey;
    bool acceptsZero;
    int resetValue;
};
const QList<PortField> &portFields();

// The ports form's check of one field, given its effective text, whether
// it is locked and the other fields' effective texts: empty, not a
// number, out of 1024..49151 (0 where accepted; a locked field skips the
// range), the same port as another field; nothing when valid.
std::optional<QString> portProblem(const QString &label, const QString &text, bool acceptsZero, bool locked,
                                   const QStringList &others);
forms::FormSchema portsSchema();

// A text typed for the proxy account: surrounding blanks and every ":"
// taken out (the user name may never hold the credentials' separator).
QString normalisedAccount(const QString &text);
// The test URL's check: empty, then http, https or ftp with a host.
std::optional<QString> testUrlProblem(const QString &text);

// What switching authentication writes: the switch alone, or, turned on
// with no user name stored, the whole record with a new user name and
// password (from `random`, n characters each).
QList<forms::FieldWrite> authenticationWrites(bool on, const QVariantMap &stored,
                                              const std::function<QString(int)> &random);
// What switching the controller writes: the address (or none), and with
// no secret stored a generated secret in the same update.
QList<forms::FieldWrite> controllerWrites(bool on, const QString &storedSecret,
                                          const std::function<QString(int)> &random);

// The network page: the system proxy and its bypass list, the loopback
// tool's row, TUN and its stack, the outbound interface, bypassing private
// addresses and the TCP keep-alive values; its hint's managed keys in
// order (some set values no row shows: they count for the hint only).
forms::FormSchema networkSchema();
QStringList networkManagedKeys();
// A typed keep-alive value's problem: no integer, or outside 0..4294967295.
std::optional<QString> keepAliveProblem(const QString &label, const QVariant &value);

// The settings hub: the language row, the navigation rows (for the pages
// that are built), the settings pages' rows and the "Other" rows; a row
// stands only for a screen that is built.
forms::FormSchema hubSchema(const QStringList &builtPages);
// The hub's language choices: the system default (no value), then the
// catalogues' languages.
QList<forms::FieldChoice> localeChoices();

} // namespace veltrin::settings_views
