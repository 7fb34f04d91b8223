// A configuration file imported into a custom profile. Any bytes either
// give a whole import or a CustomImportException (nothing else escapes),
// and an import never names two things alike: the proxies it adds take no
// policy name, no existing proxy's and no other profile's group name, and
// no added proxy or imported group shares a name with another. The first
// byte picks whether the file meets an empty store or one with proxies,
// groups, profiles and rule providers.
#include "veltrin/profiles/custom_import.h"
#include "fuzz_support.h"
#include "veltrin/profiles/proxy_naming.h"

#include <QSet>

using namespace veltrin;

namespace {

CustomImportSnapshot storeWithData() {
    CustomImportSnapshot app;
    app.groupNames = {QStringLiteral("Proxy"), QStringLiteral("Media")};
    app.profileLabels = {QStringLiteral("sub"), QStringLiteral("a")};
    app.profileSources = {{{}, QStringLiteral("https://a.example/s"), QStringLiteral("a")}};
    app.proxies = {Json::parse(R"({"name": "HK", "type": "ss", "server": "h", "port": 1, "password": "p"})"),
                   Json::parse(R"({"name": "A", "type": "socks5", "server": "a", "port": "2"})"),
                   Json::parse(R"({"type": "direct"})")};
    app.ruleProviderLabels = {QStringLiteral("ads")};
    app.ruleProviderSources = {{{}, QStringLiteral("https://r.example/ads"), QStringLiteral("ads")}};
    return app;
}

QString nameOf(const Json &definition) { return QString::fromStdString(definition.value("name", std::string())); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    fuzz::quietProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    fuzz::Input in(data, size);
    static const CustomImportSnapshot store = storeWithData();
    CustomImportInput input{.app = in.byte() % 2 ? store : CustomImportSnapshot(), .bytes = {}};
    input.bytes = in.restBytes();

    CustomProfileImport result;
    try {
        result = readCustomProfileImport(input);
    } catch (const CustomImportException &error) {
        if (error.issue() == CustomImportIssue::unreadable)
            fuzz::check(error.key().isEmpty() && error.detail().isEmpty(), "an unreadable file names no item");
        return 0;
    } catch (const std::exception &error) {
        fuzz::fail("only import issues escape", error.what());
    }

    QSet<QString> taken(reservedPolicyNames().begin(), reservedPolicyNames().end());
    taken.unite(input.app.groupNames);
    for (const Json &existing : input.app.proxies)
        taken.insert(nameOf(existing));
    QSet<QString> given;
    for (const Json &proxy : result.proxies()) {
        const QString name = nameOf(proxy);
        fuzz::check(!taken.contains(name), "an added proxy takes a free name", fuzz::text(name));
        fuzz::check(!given.contains(name), "added proxies have distinct names", fuzz::text(name));
        fuzz::check(!proxy.contains("dialer-proxy"), "dialer links are kept apart");
        given.insert(name);
    }
    for (const ProxyGroup &group : result.groups()) {
        fuzz::check(!given.contains(group.name()), "groups and added proxies have distinct names",
                    fuzz::text(group.name()));
        fuzz::check(group.id() == 0, "groups have no id yet");
        given.insert(group.name());
    }
    for (const Rule &rule : result.rules()) {
        fuzz::check(rule.ruleAction() != RuleAction::SUB_RULE, "sub-rules are dropped");
        fuzz::check(rule.id() == 0, "rules have no id yet");
    }
    fuzz::check(result.droppedSubRules() >= 0, "a dropped count is a count");
    return 0;
}
