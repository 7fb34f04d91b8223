#pragma once

// The proxies screen's calls (calls.h), the bodies of "proxies.*".

#include "veltrin/bind/calls.h"
#include "veltrin/profiles/proxy_chain.h"
#include "veltrin/profiles/proxy_chain_graph.h"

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

} // namespace veltrin::bind::proxies
