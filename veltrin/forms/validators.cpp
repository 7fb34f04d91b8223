/*
 * Decides whether typed text is acceptable by matching anchored patterns and then checking number
 * ranges that a pattern cannot express. The public predicates build on each other: a listen
 * address is cut at its port and its host part goes to isHost, which sends text with a colon to
 * isIpv6 and digits with dots to the strict IPv4 check. The validate functions run one predicate
 * each through a shared helper that turns a failure into a localised message. No state is kept
 * apart from the compiled patterns.
 */
#include "veltrin/forms/validators.h"

#include "veltrin/common/cidr.h"
#include "veltrin/l10n/app_localizations.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace veltrin::forms {

namespace {

// Compiled once, kept for the process.
const QRegularExpression &domainLabel() {
    // One first character, up to 61 in the middle and one last give the 63-character limit. The
    // ends exclude "-", so "a-b" matches and "-a" does not, nor does an empty label.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_]([A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$"));
    return pattern;
}

const QRegularExpression &portPattern() {
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{1,5}$"));
    return pattern;
}

const QRegularExpression &portRangePattern() {
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,5})(?:-([0-9]{1,5}))?$"));
    return pattern;
}

const QRegularExpression &dottedDigits() {
    static const QRegularExpression pattern(QStringLiteral("^[0-9.]+$"));
    return pattern;
}

const QRegularExpression &octet() {
    // "0" matches but "010" does not. Three digits still allow 999, so the caller also compares
    // with 255.
    static const QRegularExpression pattern(QStringLiteral("^(0|[1-9][0-9]{0,2})$"));
    return pattern;
}

bool isPlainIpv4(const QString &text) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts)
        if (!octet().match(part).hasMatch() || part.toInt() > 255)
            return false;
    return true;
}

} // namespace

bool isIpv6(const QString &text) {
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isHost(const QString &text) {
    if (text.contains(u':'))
        return isIpv6(text);
    if (text.size() > 253)
        return false;
    // "1.2.3" is refused here instead of passing as three labels. A number without a dot, such as
    // "123", goes on to the label check.
    if (text.contains(u'.') && dottedDigits().match(text).hasMatch())
        return isPlainIpv4(text);
    const QStringList labels = text.split(u'.');
    for (const QString &label : labels)
        if (!domainLabel().match(label).hasMatch())
            return false;
    return true;
}

bool isListenAddress(const QString &text) {
    // The last colon separates the port: "[::1]:53" gives "[::1]" and "53". An unbracketed
    // "::1:53" leaves "::1" as host, which is refused below for its colon.
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return false;
    const QString host = text.left(colon);
    const QString port = text.mid(colon + 1);
    bool hostOk = false;
    if (host.isEmpty())
        hostOk = true;
    else if (host.startsWith(u'[') && host.endsWith(u']'))
        hostOk = host.size() > 2 && isIpv6(host.mid(1, host.size() - 2));
    else if (host.contains(u':'))
        hostOk = false;
    else
        hostOk = isHost(host);
    if (!hostOk || !portPattern().match(port).hasMatch())
        return false;
    // The pattern allows at most five digits, so the conversion cannot overflow.
    const int value = port.toInt();
    return value >= 1 && value <= 65535;
}

bool isPortRange(const QString &text) {
    const QRegularExpressionMatch match = portRangePattern().match(text);
    if (!match.hasMatch())
        return false;
    for (int group = 1; group <= 2; ++group) {
        // For "443" the second group captures nothing, and the empty text is skipped. Port 0
        // passes here, unlike in a listen address.
        const QString number = match.captured(group);
        if (!number.isEmpty() && number.toInt() > 65535)
            return false;
    }
    return true;
}

bool isIpMatcher(const QString &text) {
    const QString lower = text.toLower();
    if (lower.startsWith(QLatin1String("geoip:")) || lower.startsWith(QLatin1String("rule-set:")))
        return true;
    return isCidr(text);
}

namespace {

ValidationMessage check(const std::optional<QString> &text, bool (*test)(const QString &), QString message) {
    // An empty field gets whatever the test says of empty text; isHost, for one, refuses it
    // because splitting yields one empty label.
    if (test(text.value_or(QString())))
        return std::nullopt;
    return message;
}

} // namespace

ValidationMessage validateHost(const std::optional<QString> &text, const AppLocalizations &texts) {
    return check(text, isHost, texts.invalidHostContent());
}

ValidationMessage validateListenAddress(const std::optional<QString> &text, const AppLocalizations &texts) {
    return check(text, isListenAddress, texts.invalidListenContent());
}

ValidationMessage validateCidr(const std::optional<QString> &text, const AppLocalizations &texts) {
    return check(text, isCidr, texts.invalidCidrContent());
}

ValidationMessage validateIpMatcher(const std::optional<QString> &text, const AppLocalizations &texts) {
    return check(text, isIpMatcher, texts.invalidCidrContent());
}

ValidationMessage validatePortRange(const std::optional<QString> &text, const AppLocalizations &texts) {
    return check(text, isPortRange, texts.invalidPortRangeContent());
}

} // namespace veltrin::forms
