/*
 * Feeds a watched list of providers to QML as rows and opens their files in an editor page. Each
 * new list goes to take, which updates rows in place or resets the model, then starts a probe
 * where the path or update time differs from the one last probed. Answers come back through a
 * coroutine into a hash keyed by provider name, which data reads for the tap and menu roles. The
 * editor part stands apart: it gives a page its loader and, for an editable file, its save and
 * leave handlers.
 */
#include "veltrin/views/proxies/provider_rows.h"

#include "veltrin/bind/profiles_calls.h"
#include "veltrin/bind/proxies_calls.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/editor/editor_state.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/records/record_view.h"

#include <QPointer>
#include <qcoro/qcorotask.h>
#include <quillet/document.h>
#include <utility>

namespace veltrin::views {

namespace {

// The place of row `row` of `count` in its group's shape.
QString placeOf(int row, int count) {
    // Tested before the others because a lone row 0 is both the first and the last.
    if (count == 1)
        return QStringLiteral("only");
    if (row == 0)
        return QStringLiteral("first");
    return row == count - 1 ? QStringLiteral("last") : QStringLiteral("middle");
}

} // namespace

QString providerCountText(const ExternalProvider &provider) {
    const AppLocalizations &texts = currentAppLocalizations();
    const QString number = compact(provider.count());
    return provider.type() == QLatin1String("Proxy") ? texts.proxiesCount(provider.count(), number)
                                                     : texts.rulesCount(provider.count(), number);
}

QStringList providerMenuItems(ProviderFileKind kind, bool syncable, bool hasTotal) {
    QStringList items;
    if (kind == ProviderFileKind::text)
        items << QStringLiteral("edit");
    if (kind == ProviderFileKind::ruleSet)
        items << QStringLiteral("preview");
    // Added whatever the kind, so a binary provider that cannot sync and has no total still gets a
    // menu with this one entry.
    items << QStringLiteral("upload");
    if (syncable)
        items << QStringLiteral("sync");
    if (hasTotal)
        items << QStringLiteral("subscriptionInfo");
    return items;
}

// The watch is the last member declared, so the lifetime, list and hash that take uses exist
// before it can deliver, and outlive it on destruction.
ExternalProviderRows::ExternalProviderRows(QObject *parent)
    : QAbstractListModel(parent), lifetime_(std::make_unique<Lifetime>()),
      providersWatch_(this, QStringLiteral("providers"), [this](const QList<ExternalProvider> &next) { take(next); }) {}

// Probes may still be waiting for their answer; ending the lifetime makes their alive check fail,
// so they return without touching the destroyed model.
ExternalProviderRows::~ExternalProviderRows() { lifetime_->end(); }

int ExternalProviderRows::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(providers_.size());
}

QHash<int, QByteArray> ExternalProviderRows::roleNames() const {
    return {{NameRole, "name"},         {CountTextRole, "countText"}, {MeterTextRole, "meterText"},
            {UsageRole, "usage"},       {UpdateAtRole, "updateAt"},   {UpdatingKeyRole, "updatingKey"},
            {TappableRole, "tappable"}, {MenuRole, "menu"},           {PlaceRole, "place"}};
}

// A name with no probe entry counts as binary, the same default that data gets for it.
ProviderFileKind ExternalProviderRows::kindOf(const QString &name) const {
    const auto found = probes_.constFind(name);
    return found == probes_.constEnd() ? ProviderFileKind::binary : found->kind;
}

QVariant ExternalProviderRows::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= providers_.size())
        return {};
    const ExternalProvider &provider = providers_[index.row()];
    const std::optional<SubscriptionInfo> &info = provider.subscriptionInfo();
    // Empty both without a subscription and when the subscription has no usage figure. A set usage
    // therefore also proves that info can be dereferenced below.
    const std::optional<double> usage = info ? info->usage() : std::nullopt;
    const Probe probe = probes_.value(provider.name());
    switch (role) {
    case NameRole:
        return provider.name();
    case CountTextRole:
        return providerCountText(provider);
    case MeterTextRole:
        return usage ? quota(double(info->upload() + info->download())).show() + QStringLiteral(" / ") +
                           quota(double(info->total())).show()
                     : QString();
    case UsageRole:
        return usage ? *usage : -1.0;
    // An update time at or before the Unix epoch is given as null instead of a date.
    case UpdateAtRole:
        return provider.updateAt().microsecondsSinceEpoch() > 0 ? rec::dateVariant(provider.updateAt())
                                                                : rec::nullVariant();
    case UpdatingKeyRole:
        return provider.updatingKey();
    case TappableRole:
        return probe.kind != ProviderFileKind::binary;
    case MenuRole:
        return providerMenuItems(probe.kind, bind::proxies::providerSyncable(provider, probe.remote),
                                 info && info->total() > 0);
    case PlaceRole:
        return placeOf(index.row(), int(providers_.size()));
    default:
        return {};
    }
}

// Empty for a row out of range, a provider without a path, and a path that does not resolve to a
// file.
QString ExternalProviderRows::filePathAt(int row) const {
    if (row < 0 || row >= providers_.size() || !providers_[row].path())
        return {};
    return bind::proxies::providerFilePath(*providers_[row].path()).value_or(QString());
}

QVariant ExternalProviderRows::providerAt(int row) const {
    return row >= 0 && row < providers_.size() ? QVariant(providers_[row].name()) : QVariant();
}

void ExternalProviderRows::take(const QList<ExternalProvider> &next) {
    // The names are compared in order, so a mere reordering also takes the reset branch.
    const auto names = [](const QList<ExternalProvider> &list) {
        QStringList out;
        for (const ExternalProvider &provider : list)
            out.append(provider.name());
        return out;
    };
    // The same rows with new values change in place, so a row's delegate
    // (and a menu it opened) stays while its provider is updated.
    if (names(next) == names(providers_)) {
        // The new list is in place before any signal goes out, because views read data back while
        // handling dataChanged. The old one is kept just for the comparison.
        const QList<ExternalProvider> before = std::exchange(providers_, next);
        for (int row = 0; row < providers_.size(); ++row)
            if (!(before[row] == providers_[row]))
                emit dataChanged(index(row), index(row));
    } else {
        const qsizetype before = providers_.size();
        beginResetModel();
        providers_ = next;
        // Known names keep their probed kind across the reset, so their rows do not fall back to
        // binary. Entries of vanished names are dropped, which also discards answers still on
        // their way for them.
        QHash<QString, Probe> kept;
        for (const ExternalProvider &provider : providers_)
            if (probes_.contains(provider.name()))
                kept.insert(provider.name(), probes_.value(provider.name()));
        probes_ = kept;
        endResetModel();
        if (before != providers_.size())
            emit countChanged();
    }
    // Runs after both branches, so new rows and rows changed in place are covered alike.
    for (const ExternalProvider &provider : providers_) {
        const auto found = probes_.constFind(provider.name());
        if (found == probes_.constEnd() || found->path != provider.path() || found->updateAt != provider.updateAt())
            probe(provider);
    }
}

void ExternalProviderRows::probe(const ExternalProvider &provider) {
    // A new name gets a default binary entry here; a known one keeps its old kind and remote flag
    // until the answer arrives.
    Probe &slot = probes_[provider.name()];
    // Path and time are stored before the answer is in, so another take with the same values does
    // not start a second probe.
    slot.path = provider.path();
    slot.updateAt = provider.updateAt();
    slot.generation = ++generation_;
    const quint64 generation = slot.generation;
    const Alive alive = lifetime_->alive();
    // Everything is passed as a parameter, not captured: parameters are copied into the coroutine
    // frame, while captures would die with this closure when probe returns.
    auto run = [](ExternalProviderRows *self, Alive alive, ExternalProvider provider,
                  quint64 generation) -> QCoro::Task<void> {
        QCoro::Task<bind::proxies::ProviderProbe> probing = bind::proxies::probeProvider(provider);
        const bind::proxies::ProviderProbe found = co_await probing;
        // Must come before the first use of self after the wait.
        if (!alive)
            co_return;
        // The hash may have changed during the wait, so the entry is looked up anew. If probe 4 is
        // overtaken by probe 5 for the same name, the entry holds 5 and the late answer of 4 is
        // dropped.
        const auto slot = self->probes_.find(provider.name());
        if (slot == self->probes_.end() || slot->generation != generation)
            co_return;
        if (slot->kind == found.kind && slot->remote == found.remote)
            co_return;
        slot->kind = found.kind;
        slot->remote = found.remote;
        // The search goes on after a match, so rows sharing a name are all refreshed.
        for (int row = 0; row < self->providers_.size(); ++row)
            if (self->providers_[row].name() == provider.name())
                emit self->dataChanged(self->index(row), self->index(row), {TappableRole, MenuRole});
    };
    // Dropping the task does not cancel it: a QCoro coroutine starts at once and runs on by
    // itself.
    QCoro::Task<void> running = run(this, alive, provider, generation);
    Q_UNUSED(running);
}

void ProviderFileEditor::open(editor::EditorState *page, const QString &name, const QString &path, bool editable) {
    if (!page || path.isEmpty())
        return;
    page->open([path]() -> QCoro::Task<quillet::QuilletDocument> {
        bool notText = false;
        try {
            QCoro::Task<quillet::QuilletDocument> opening = editor::openEditorFile(path);
            co_return co_await opening;
        } catch (const quillet::QuilletFormatException &) {
            // Only a format error becomes the readable message; other exceptions reach the page
            // unchanged.
            notText = true;
        }
        if (notText)
            throw MessageException(currentAppLocalizations().nonTextProviderFile());
        co_return quillet::QuilletDocument();
    });
    if (!editable)
        return;
    // The editor can be destroyed while a save is running. The save still completes, and just the
    // signal is left out.
    const QPointer<ProviderFileEditor> self(this);
    page->onSave = [self, name](QString, editor::EditorContent content) -> QCoro::Task<void> {
        QCoro::Task<QByteArray> reading = content.readBytes();
        const QByteArray bytes = co_await reading;
        QCoro::Task<bool> saving = bind::proxies::saveProviderText(name, bytes);
        const bool saved = co_await saving;
        if (saved && self)
            emit self->saved();
    };
    // Declining the question gives true without writing. Accepting gives the result of the save,
    // so a refused save gives false.
    page->onPop = [name](QString, editor::EditorContent content) -> QCoro::Task<bool> {
        QCoro::Task<bool> asking = bind::profiles::ask(currentAppLocalizations().saveChanges(), name);
        if (!co_await asking)
            co_return true;
        QCoro::Task<QByteArray> reading = content.readBytes();
        const QByteArray bytes = co_await reading;
        QCoro::Task<bool> saving = bind::proxies::saveProviderText(name, bytes);
        co_return co_await saving;
    };
}

} // namespace veltrin::views
