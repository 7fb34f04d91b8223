#pragma once

// The checks the settings editors run on what the user types: hosts, listen
// addresses, address blocks, IP matchers and port ranges. Each gives the
// localised message to show under the field, or none when the text is
// valid; an absent text counts as empty. They never throw.
//
// Dotted numbers: a text made only of digits and dots is taken as an IPv4
// address and must be one, four plain decimal octets without a leading zero
// ("010.0.0.1" is refused), as the address-block check already requires;
// other readers of such a text disagree on whether a leading zero means
// octal, so the editors do not let one through.

#include <QString>
#include <optional>

namespace veltrin {

class AppLocalizations;

namespace forms {

using ValidationMessage = std::optional<QString>;

// A domain name (labels of letters, digits, "_" and "-", 253 characters at
// most), an IPv4 address or an IPv6 address.
bool isHost(const QString &text);
// An IPv6 address (a zone is allowed).
bool isIpv6(const QString &text);
// Host and port as a listener takes them: "0.0.0.0:1053", "[::1]:53",
// ":53" (every address).
bool isListenAddress(const QString &text);
// "443" or "8000-9000" (the ends are not compared), each at most 65535.
bool isPortRange(const QString &text);
// "geoip:..." and "rule-set:..." (any case) pass as they are; anything
// else must be an address block.
bool isIpMatcher(const QString &text);

ValidationMessage validateHost(const std::optional<QString> &text, const AppLocalizations &texts);
ValidationMessage validateListenAddress(const std::optional<QString> &text, const AppLocalizations &texts);
ValidationMessage validateCidr(const std::optional<QString> &text, const AppLocalizations &texts);
ValidationMessage validateIpMatcher(const std::optional<QString> &text, const AppLocalizations &texts);
ValidationMessage validatePortRange(const std::optional<QString> &text, const AppLocalizations &texts);

} // namespace forms
} // namespace veltrin
