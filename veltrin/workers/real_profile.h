#pragma once

// The running configuration builder: one profile's configuration, the
// user's settings patch and the profile's overrides become the YAML text the
// core runs, with its MD5 and the counts of groups, proxies and rules. The
// build is pure apart from moving provider files of the older layout; it
// runs in a background worker (makeRealProfileTask).
//
// The input's configuration is shared, never copied whole: the build keeps
// the sections it does not change by reference and writes them straight
// from the input (see WorkingConfig in the .cpp).

#include "veltrin/common/json_fwd.h"
#include "veltrin/profiles/setup_state.h"
#include "veltrin/workers/config_counts.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veltrin {

// The result of one build: counts, the lower-case hexadecimal MD5 of the
// text's UTF-8 bytes, and the YAML text (UTF-8).
struct RealProfile {
    ConfigCounts counts;
    QString md5;
    std::string yaml;
};

// A value of the configuration has a shape the build cannot work with (a
// "profile", "sniffer" or protocol entry that is not a map, a rules or DNS
// server list holding something other than texts). The text names the key.
class ConfigTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The counts of a configuration map; a value that is missing or not a list
// counts 0.
ConfigCounts configCountsOf(const Json &config);

// The target of the last MATCH rule (read with Rule::parse) whose target is
// not empty; none when there is none.
std::optional<QString> lastMatchTarget(const QStringList &rules);
std::optional<QString> lastMatchTarget(const Json &rules);

// Whether a rule text is a MATCH rule: optional blanks, "MATCH" in any case,
// optional blanks, then a "," or the end.
bool isMatchRuleText(std::string_view text);

// The value when it is a non-empty text that is a safe relative path, else
// "". Refused: not a text, empty, a leading "/" or "\\", a drive-letter or
// other absolute path, and a ".." component ("/" and "\" both separate).
QString localPath(const Json &value);

// Where a provider's file lives: <profilesPath>/providers/<profileId>/<kind>/
// followed by the MD5 of "<name>@<url>" (a non-empty URL) or of
// "<section>/<name>". kind is "proxies" or "rules".
QString providerFilePath(const QString &profilesPath, qint64 profileId, const QString &kind, const QString &section,
                         const QString &name, const QString &url);

// Moves a provider file of the older layout (named by the MD5 of its URL)
// to its current path when that does not exist yet; failures are ignored.
void migrateLegacyProviderFile(const QString &oldPath, const QString &newPath);

// The address "external-ui-url" points at when a profile names no usable
// dashboard folder: the release archive of the web dashboard "zashboard".
extern const char kDashboardArchiveUrl[];

// The core answers a profile's configuration as JSON, where a number is a
// number: "short-id: 09561058" comes back as 9561058. This gives `config`
// the number texts of the profile file at `profilePath` (restoreNumberTexts
// in yaml.h), so the build writes what the profile wrote. A file that is
// missing, larger than 64 MiB or not readable YAML leaves `config` as the
// core gave it.
Json withProfileNumberTexts(Json config, const QString &profilePath);
QCoro::Task<Json> profileNumberTextsTask(Json config, QString profilePath);

// The build itself, on the calling thread.
RealProfile buildRealProfile(const MakeRealProfileState &state);

// The build in a background worker; a failure of the build completes the
// task with that failure.
QCoro::Task<RealProfile> makeRealProfileTask(MakeRealProfileState state);

} // namespace veltrin
