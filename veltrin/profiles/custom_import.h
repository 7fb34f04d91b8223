#pragma once

// A core configuration file (YAML in the core's dialect) read into the parts
// of a custom profile: its groups and rules, the custom proxies it adds with
// their dialer links, the proxy providers it uses (each becomes a profile),
// the rule providers (each becomes a global rule provider), and the
// profile's own DNS, NTP, sniffer and TUN overrides with the proxy-provider
// options. Names that clash with existing data are renamed, and every
// reference inside the file follows the rename.
//
// A pure computation over the file's bytes and a snapshot of what exists:
// it writes nothing, touches no cell, database or file, and may run on any
// thread (the profile action runs it in a worker). It either yields a whole
// result or throws; nothing is half-imported.

#include "veltrin/common/json.h"
#include "veltrin/config/profile_overrides.h"
#include "veltrin/config/proxy_group.h"
#include "veltrin/config/rule.h"

#include <QByteArray>
#include <QSet>
#include <exception>
#include <qcoro/qcorotask.h>
#include <string>

namespace veltrin {

VELTRIN_ENUM(CustomImportIssue, unreadable, ruleType, entry)

// `unreadable`: not a configuration that can be imported (key and detail
// empty); `ruleType`: a rule that does not start with a rule type (key: the
// rule text); `entry`: a group, provider's options or section that could not
// be decoded (key: the group's name or provider key as written, or "DNS",
// "NTP", "Sniffer", "TUN"; detail: the decoder's short error text).
class CustomImportException : public std::exception {
public:
    CustomImportException(CustomImportIssue issue, QString key = {}, QString detail = {});

    CustomImportIssue issue() const { return issue_; }
    const QString &key() const { return key_; }
    const QString &detail() const { return detail_; }
    // "CustomImportException(<issue>, <key>, <detail>)".
    QString toString() const;
    const char *what() const noexcept override { return what_.c_str(); }

private:
    CustomImportIssue issue_;
    QString key_;
    QString detail_;
    std::string what_;
};

// A provider source: an age secret key (empty when none) and a URL.
struct ProviderSource {
    QString ageSecretKey;
    QString url;
    QString label;
};

// What exists, gathered by the profile action before the import.
struct CustomImportSnapshot {
    // Group names of every profile except the one imported into.
    QSet<QString> groupNames;
    // Every profile's stored and effective label.
    QSet<QString> profileLabels;
    // Each subscription profile's (secret, URL) with its effective label; a
    // later entry with the same pair replaces an earlier one's label (the
    // pair keeps its first place).
    QList<ProviderSource> profileSources;
    // The definitions of all custom proxies.
    QList<Json> proxies;
    // Labels of all global rule providers.
    QSet<QString> ruleProviderLabels;
    // Each global rule provider with a URL: (empty secret, URL) and label.
    QList<ProviderSource> ruleProviderSources;
};

struct CustomImportInput {
    CustomImportSnapshot app;
    QByteArray bytes;
};

// A provider to create: a URL profile or rule provider when `url` is set
// (only for type "http"), else one holding `content` (the YAML of an
// inline payload, or empty).
#define VELTRIN_IMPORTED_PROVIDER_FIELDS(F, R)                                                                         \
    F(QString, label, {})                                                                                              \
    F(QString, url, {}, field::secret)                                                                                 \
    F(QString, ageSecretKey, {}, field::secret)                                                                        \
    F(QString, content, {})

// The text form masks the URL and the secret key.
class ImportedProvider {
    VELTRIN_RECORD(ImportedProvider, VELTRIN_IMPORTED_PROVIDER_FIELDS)
};

// The text form masks the proxies (they hold passwords), provider URLs
// (subscription tokens) and secret keys.
// `proxies`: definitions to add, final names, no "dialer-proxy";
// `dialers`: final proxy name -> its dialer's (renamed) name; `groups` and
// `rules` in file order with id 0 (SUB-RULE rules dropped and counted in
// `droppedSubRules`); `overrides` with the proxy-provider options keyed by
// final provider label.
#define VELTRIN_CUSTOM_PROFILE_IMPORT_FIELDS(F, R)                                                                     \
    F(QList<ImportedProvider>, proxyProviders, {})                                                                     \
    F(QList<ImportedProvider>, ruleProviders, {})                                                                      \
    F(QList<Json>, proxies, {}, field::secret)                                                                         \
    F(OrderedMap<QString>, dialers, {})                                                                                \
    F(QList<ProxyGroup>, groups, {})                                                                                   \
    F(QList<Rule>, rules, {})                                                                                          \
    F(ProfileOverrides, overrides, {})                                                                                 \
    F(qint64, droppedSubRules, 0)

class CustomProfileImport {
    VELTRIN_RECORD(CustomProfileImport, VELTRIN_CUSTOM_PROFILE_IMPORT_FIELDS)
};

// Throws CustomImportException; other failures (none expected) pass
// through unchanged. Bounded by the YAML reader's node and depth limits.
CustomProfileImport readCustomProfileImport(const CustomImportInput &input);

// The same in a background worker.
QCoro::Task<CustomProfileImport> readCustomProfileImportTask(CustomImportInput input);

} // namespace veltrin
