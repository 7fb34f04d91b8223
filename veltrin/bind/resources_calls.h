#pragma once

// The stored resources' screens' calls (calls.h): rule providers and
// scripts. Every store runs under the loading flag of its screen; a
// failure is logged and shown, and the call answers that nothing changed.

#include "veltrin/bind/calls.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/script.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin::bind::resources {

// The providers action's store (the core compiles `content`, or the
// download when remote and new, re-pointed or `refresh`); a failure in an
// alert titled with the label. True when stored.
QCoro::Task<bool> putProvider(ClashProvider provider, std::optional<QByteArray> content = std::nullopt,
                              std::optional<ClashProvider> previous = std::nullopt, bool refresh = false,
                              StateContainer *in = nullptr);
// Several new remote providers, at most four at a time; the failures
// reported together afterwards.
QCoro::Task<void> putProviders(QList<ClashProvider> providers, StateContainer *in = nullptr);
// Asks first (naming the profiles that use it); removes it with its files.
QCoro::Task<void> deleteProviderAsking(ClashProvider provider, StateContainer *in = nullptr);

// Writes the text and stores the script; a failure shown. True when saved.
QCoro::Task<bool> saveScript(Script script, QString text, StateContainer *in = nullptr);
// Downloads a script's text from an http or https URL and stores it as a
// new script named after the URL's file; the text is stored, never run.
QCoro::Task<void> importScript(QString url, StateContainer *in = nullptr);
// Downloads a remote script again; a failure shown.
QCoro::Task<void> syncScript(Script script, StateContainer *in = nullptr);
// Asks first; removes the script and its file.
QCoro::Task<void> deleteScriptAsking(Script script, StateContainer *in = nullptr);

// The name asked for when an editor's title is empty (trimmed; nothing
// when cancelled).
QCoro::Task<std::optional<QString>> askName(QString hint);
// "Name already exists" in the "Tip" alert.
QCoro::Task<void> showNameTaken();
// "Save the changes?": true on Confirm.
QCoro::Task<bool> askSaveChanges();

} // namespace veltrin::bind::resources
