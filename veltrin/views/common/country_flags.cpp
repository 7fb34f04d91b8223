/*
 * Checks a code against a fixed sorted table and turns an accepted one into an asset path or, for
 * QML, a file URL. hasCountryFlag is the gate: countryFlagAsset builds a path only once it has
 * passed, and source reaches the same gate through countryFlagFile. The asset root is a single
 * process-wide string, read again on each lookup.
 */
#include "veltrin/views/common/country_flags.h"

#include "veltrin/views/common/flag_picture.h"

#include <QCoreApplication>
#include <QUrl>
#include <array>
#include <string_view>

namespace veltrin::views {

namespace {

// Sorted, lower case.
constexpr std::array<std::string_view, 257> kFlagCodes = {
    "ad", "ae", "af", "ag", "ai", "al", "am", "ao", "aq", "ar", "as", "at", "au", "aw", "ax", "az", "ba", "bb", "bd",
    "be", "bf", "bg", "bh", "bi", "bj", "bl", "bm", "bn", "bo", "bq", "br", "bs", "bt", "bv", "bw", "by", "bz", "ca",
    "cc", "cd", "cf", "cg", "ch", "ci", "ck", "cl", "cm", "cn", "co", "cp", "cr", "cu", "cv", "cw", "cx", "cy", "cz",
    "de", "dg", "dj", "dk", "dm", "do", "dz", "ec", "ee", "eg", "eh", "er", "es", "et", "eu", "fi", "fj", "fk", "fm",
    "fo", "fr", "ga", "gb", "gd", "ge", "gf", "gg", "gh", "gi", "gl", "gm", "gn", "gp", "gq", "gr", "gs", "gt", "gu",
    "gw", "gy", "hk", "hm", "hn", "hr", "ht", "hu", "ic", "id", "ie", "il", "im", "in", "io", "iq", "ir", "is", "it",
    "je", "jm", "jo", "jp", "ke", "kg", "kh", "ki", "km", "kn", "kp", "kr", "kw", "ky", "kz", "la", "lb", "lc", "li",
    "lk", "lr", "ls", "lt", "lu", "lv", "ly", "ma", "mc", "md", "me", "mf", "mg", "mh", "mk", "ml", "mm", "mn", "mo",
    "mp", "mq", "mr", "ms", "mt", "mu", "mv", "mw", "mx", "my", "mz", "na", "nc", "ne", "nf", "ng", "ni", "nl", "no",
    "np", "nr", "nu", "nz", "om", "pa", "pc", "pe", "pf", "pg", "ph", "pk", "pl", "pm", "pn", "pr", "ps", "pt", "pw",
    "py", "qa", "re", "ro", "rs", "ru", "rw", "sa", "sb", "sc", "sd", "se", "sg", "sh", "si", "sj", "sk", "sl", "sm",
    "sn", "so", "sr", "ss", "st", "sv", "sx", "sy", "sz", "tc", "td", "tf", "tg", "th", "tj", "tk", "tl", "tm", "tn",
    "to", "tr", "tt", "tv", "tw", "tz", "ua", "ug", "um", "un", "us", "uy", "uz", "va", "vc", "ve", "vg", "vi", "vn",
    "vu", "wf", "ws", "xk", "xx", "ye", "yt", "za", "zm", "zw"};

// A function-local static is built on first use, so it does not depend on the order in which other
// statics are set up.
QString &assetRoot() {
    static QString root;
    return root;
}

bool twoAsciiLetters(const QString &code) {
    if (code.size() != 2)
        return false;
    // The ranges are compared by hand because QChar's own letter test also accepts letters outside
    // ASCII.
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')))
            return false;
    }
    return true;
}

} // namespace

bool hasCountryFlag(const QString &code) {
    if (!twoAsciiLetters(code))
        return false;
    // Two ASCII letters give exactly two Latin-1 bytes, so the view's length of 2 is in range. The
    // view points into lower, which has to outlive the search. "US" is looked up as "us" and
    // found; "zz" passes the letter check but is not listed.
    const QByteArray lower = code.toLower().toLatin1();
    const std::string_view wanted(lower.constData(), 2);
    // Binary search needs the table in ascending order; an entry added out of place could be
    // missed.
    return std::binary_search(kFlagCodes.begin(), kFlagCodes.end(), wanted);
}

QString countryFlagAsset(const QString &code) {
    if (!hasCountryFlag(code))
        return {};
    return QStringLiteral("images/flags/") + code.toLower() + QStringLiteral(".svg");
}

QString CountryFlags::source(const QString &code) const {
    const QString file = countryFlagFile(code);
    return file.isEmpty() ? QString() : QUrl::fromLocalFile(file).toString();
}

QString CountryFlags::assetRootPath() {
    const QString root = assetRoot();
    // An empty stored root means none was set, so passing an empty directory to setAssetRoot
    // brings the default back.
    return root.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/assets") : root;
}

void CountryFlags::setAssetRoot(const QString &directory) { assetRoot() = directory; }

} // namespace veltrin::views
