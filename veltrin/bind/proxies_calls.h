#pragma once

// The proxies screen's calls (calls.h), the bodies of "proxies.*".

#include "veltrin/bind/calls.h"
#include "veltrin/files/provider_file.h"
#include "veltrin/profiles/external_provider.h"
#include "veltrin/profiles/proxy_chain.h"
#include "veltrin/profiles/proxy_chain_graph.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin::bind::proxies {

// Picks `proxy` in the selector group `group` (taps in quick succession
// send the last one).
void changeProxy(QString group, QString proxy, StateContainer *in = nullptr);
// Tests the delays of the group's members that match the proxies search
// (a second call while the group is being tested does nothing).
QCoro::Task<void> delayTestGroup(QString group, StateContainer *in = nullptr);

// Turns a chain of the profile on or off; turning it off is refused, with
// an alert saying why, while the profile's MATCH target or added rules
// name it. A change the store refused is the "rolled back" message; the
// chain keeps its stored state.
QCoro::Task<void> switchChain(qint64 profileId, ProxyChain chain, bool enabled, StateContainer *in = nullptr);
// The user's text for a chain's issue.
QString chainIssueText(const ProxyChainIssue &issue);
// Deletes the chain once the user confirmed; refused like turning it off.
QCoro::Task<void> deleteChainAsking(qint64 profileId, ProxyChain chain, StateContainer *in = nullptr);
// The chain editor's save of `chain` (a change of `previous`, or a new
// chain): why it was refused or failed, or nothing once it is stored (a
// rename carried into the profile's rules and MATCH target).
QCoro::Task<std::optional<QString>> saveChain(qint64 profileId, ProxyChain chain, std::optional<ProxyChain> previous,
                                              StateContainer *in = nullptr);

// A provider's file as its row knows it: the kind (read on a worker) and
// whether a stored remote rule set backs the provider.
struct ProviderProbe {
    ProviderFileKind kind = ProviderFileKind::binary;
    bool remote = false;
};
QCoro::Task<ProviderProbe> probeProvider(ExternalProvider provider, StateContainer *in = nullptr);
// An HTTP provider, or one a stored remote rule set backs, can be synced.
bool providerSyncable(const ExternalProvider &provider, bool remote);
// A provider's file resolved inside the core's home, or nothing.
std::optional<QString> providerFilePath(const QString &path);
// Updates every provider of the running configuration, each on its own
// (one failure stops no other), then refreshes the groups and reports the
// failures together.
QCoro::Task<void> updateAllProviders(StateContainer *in = nullptr);
// Updates one provider when it can be synced; a failure is shown in the
// "Tip" alert. The groups are refreshed either way.
QCoro::Task<void> syncProvider(QString name, StateContainer *in = nullptr);
// Replaces the provider's content with a file the user picks (a failure
// shown as an error message); the groups are refreshed either way.
QCoro::Task<void> uploadProvider(QString name, StateContainer *in = nullptr);
// The edit page's save: true once the core took the text and the file was
// written (the groups refreshed); false after the failure was shown in the
// "Tip" alert.
QCoro::Task<bool> saveProviderText(QString name, QByteArray bytes, StateContainer *in = nullptr);

} // namespace veltrin::bind::proxies
