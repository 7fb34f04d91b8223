/*
 * Lists a profile's proxy chains and edits one chain through a form. The section keeps the latest
 * chain list and rebuilds its rows when the list or the graph arrives; switching and deleting only
 * start calls and leave the rows alone. The editor works on its own copy of the name and hops,
 * held by the form source, whose edits clear the error and refresh the path. Saving checks that
 * copy and then stores it asynchronously. Slot numbers depend on the hop count: the exit is slot 1
 * of two but slot 2 of three.
 */
#include "veltrin/views/proxies/proxy_chains.h"

#include "veltrin/bind/proxies_calls.h"
#include "veltrin/l10n/app_localizations.h"

#include <QQmlEngine>

namespace veltrin::views {

namespace {

using forms::FieldKind;
using forms::FormView;

const QString kName = QStringLiteral("name");
const QString kEntry = QStringLiteral("entry");
const QString kMiddle = QStringLiteral("middle");
const QString kExit = QStringLiteral("exit");
// No row has this key; the form source answers it with the number of slots so that visibility
// rules can ask for it.
const QString kCount = QStringLiteral("count");
const QString kAddHop = QStringLiteral("addHop");
const QString kRemoveHop = QStringLiteral("removeHop");

bool threeSlots(const FormView &form) { return form.valueOf(kCount).toInt() == 3; }

QString pickedOrSelect(const QVariant &value) {
    const QString name = value.toString();
    return name.isEmpty() ? currentAppLocalizations().select() : name;
}

// Name, the slots with the row that removes the middle one or adds it, and
// the footer that says which way the traffic goes.
forms::FormSchema proxyChainSchema() {
    forms::FormSchema schema;
    schema.fields.append({.key = kName,
                          .kind = FieldKind::Text,
                          .labelKey = QStringLiteral("name"),
                          .hintKey = QStringLiteral("proxyChain"),
                          .maxLength = 128,
                          .inPlace = true});
    const auto hop = [](const QString &key, const QString &label) {
        return forms::FieldSpec{.key = key, .kind = FieldKind::Picker, .labelKey = label, .opens = true};
    };
    schema.fields.append(hop(kEntry, QStringLiteral("proxyChainEntry")));
    schema.fields.append(hop(kMiddle, QStringLiteral("proxyChainMiddle")));
    // Applies to the field appended just before, so nothing may be inserted between the two
    // statements.
    schema.fields.last().shown = threeSlots;
    schema.fields.append({.key = kRemoveHop,
                          .kind = FieldKind::Action,
                          .labelKey = QStringLiteral("remove"),
                          .shown = threeSlots,
                          .destructive = true});
    // With two slots the form reads name, entry, exit, add; with three it reads name, entry,
    // middle, remove, exit.
    schema.fields.append(hop(kExit, QStringLiteral("proxyChainExit")));
    schema.fields.append({.key = kAddHop,
                          .kind = FieldKind::Action,
                          .labelKey = QStringLiteral("addProxyChainHop"),
                          .shown = [](const FormView &form) { return !threeSlots(form); }});
    for (forms::FieldSpec &field : schema.fields) {
        if (field.kind == FieldKind::Picker)
            field.valueText = pickedOrSelect;
    }
    schema.footer = [](const QString &, const FormView &) { return currentAppLocalizations().proxyChainHopsDesc(); };
    return schema;
}

} // namespace

// For three hops, indexes 0, 1 and 2 give entry, middle and exit. Index 0 is tested first, so a
// single hop would be an entry.
QString proxyChainHopLabel(int index, int count) {
    const AppLocalizations &texts = currentAppLocalizations();
    if (index == 0)
        return texts.proxyChainEntry();
    return index == count - 1 ? texts.proxyChainExit() : texts.proxyChainMiddle();
}

QList<forms::SelectionSection> proxyChainHopSections(const ProxyChainGraph *graph, bool entry) {
    const AppLocalizations &texts = currentAppLocalizations();
    QVariantList groups, proxies;
    // Shared because the subtitle function is copied into both sections and is called after this
    // function has returned.
    auto types = std::make_shared<QHash<QString, QString>>();
    // Without a graph both sections are still returned, with titles but no values.
    if (graph) {
        for (const auto &[name, type] : graph->visibleGroups) {
            if (entry || graph->isChainable(name)) {
                groups.append(QString::fromStdString(name));
                types->insert(QString::fromStdString(name), QString::fromStdString(type));
            }
        }
        for (const auto &[name, type] : graph->proxyTypes) {
            if (entry || graph->isChainable(name)) {
                proxies.append(QString::fromStdString(name));
                // Proxy types are lowercased while group types stay as they are. A proxy with the
                // same name as a listed group replaces the group's type here.
                types->insert(QString::fromStdString(name), QString::fromStdString(type).toLower());
            }
        }
    }
    const auto typeOf = [types](const QVariant &name) -> std::optional<QString> {
        return types->value(name.toString());
    };
    return {{.title = texts.proxyGroup(), .values = groups, .subtitle = typeOf},
            {.title = texts.proxies(), .values = proxies, .subtitle = typeOf}};
}

// ------------------------------------------------------------------ section

ProxyChainsSection::ProxyChainsSection(QObject *parent) : QObject(parent) {}

ProxyChainsSection::~ProxyChainsSection() = default;

void ProxyChainsSection::setProfileId(qint64 id) {
    if (id == profileId_)
        return;
    profileId_ = id;
    // The old list and watches go first, so chains of the previous profile cannot appear under the
    // new id.
    list_.clear();
    chains_.reset();
    graph_.reset();
    if (id >= 0) {
        const QVariant argument = QVariant::fromValue(id);
        chains_ = std::make_unique<bind::Watch<QList<ProxyChain>>>(
            this, QStringLiteral("proxyChains"),
            [this](const QList<ProxyChain> &next) {
                list_ = next;
                rebuild();
            },
            argument);
        // A graph that could not be computed leaves the last one in place.
        graph_ = std::make_unique<bind::Watch<ProxyChainGraphPtr>>(
            this, QStringLiteral("proxyChainGraph"), [this](const ProxyChainGraphPtr &) { rebuild(); }, argument);
    }
    // Runs before the id signal, so its handlers no longer find the old profile's rows. For a
    // negative id this is also what empties them.
    rebuild();
    emit profileIdChanged();
}

void ProxyChainsSection::setProfileKey(const QString &key) {
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    // Text that is not a number, including "", and negative numbers all become -1, which means no
    // profile: "12" gives 12, "-5" gives -1.
    setProfileId(ok && id >= 0 ? id : -1);
}

void ProxyChainsSection::rebuild() {
    // The watch, its value and the graph inside that value can each be absent; the rows are then
    // built without issues.
    const ProxyChainGraphPtr *graph = graph_ ? graph_->value() : nullptr;
    const QHash<QString, ProxyChainIssue> issues =
        graph && *graph ? (*graph)->issuesOf(list_) : QHash<QString, ProxyChainIssue>();
    QVariantList rows;
    for (const ProxyChain &chain : list_) {
        const auto issue = issues.constFind(chain.id());
        rows.append(QVariantMap{
            {QStringLiteral("id"), chain.id()},
            {QStringLiteral("name"), chain.name()},
            {QStringLiteral("hops"), chain.hops()},
            {QStringLiteral("enabled"), chain.enabled()},
            {QStringLiteral("issue"), issue == issues.cend() ? QString() : bind::proxies::chainIssueText(*issue)}});
    }
    // Both watches lead here, and a new graph often changes no row, so equal rows are not
    // announced again.
    if (rows == rows_)
        return;
    rows_ = rows;
    emit chainsChanged();
}

// Returns a copy, so the caller's chain stays valid when a watch replaces the list.
std::optional<ProxyChain> ProxyChainsSection::chainOf(const QString &id) const {
    for (const ProxyChain &chain : list_) {
        if (chain.id() == id)
            return chain;
    }
    return std::nullopt;
}

void ProxyChainsSection::setEnabled(const QString &id, bool enabled) {
    if (const std::optional<ProxyChain> chain = chainOf(id)) {
        // A QCoro task starts at once and runs on after its handle is dropped, so nothing here
        // waits for the outcome.
        QCoro::Task<void> switching = bind::proxies::switchChain(profileId_, *chain, enabled);
        Q_UNUSED(switching);
    }
}

void ProxyChainsSection::remove(const QString &id) {
    if (const std::optional<ProxyChain> chain = chainOf(id)) {
        QCoro::Task<void> deleting = bind::proxies::deleteChainAsking(profileId_, *chain);
        Q_UNUSED(deleting);
    }
}

ProxyChainEditor *ProxyChainsSection::editor(const QString &id) {
    auto *made = new ProxyChainEditor(profileId_, chainOf(id));
    // The editor is made without a parent, so the QML engine may collect it once no script or
    // property refers to it.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
    return made;
}

// ------------------------------------------------------------------ form

ProxyChainFormSource::ProxyChainFormSource(QString name, QStringList hops, QObject *parent)
    : forms::FieldSource(parent), name_(std::move(name)), hops_(std::move(hops)) {
    // A new chain arrives with no hops and gets two empty slots. Reading the first and last hop
    // relies on the list never being empty.
    if (hops_.size() < 2)
        hops_ = {QString(), QString()};
}

QVariant ProxyChainFormSource::value(const QString &key) const {
    if (key == kName)
        return name_;
    if (key == kCount)
        return int(hops_.size());
    if (key == kEntry)
        return hops_.constFirst();
    if (key == kExit)
        return hops_.constLast();
    if (key == kMiddle)
        return hops_.size() == 3 ? hops_.at(1) : QString();
    return {};
}

void ProxyChainFormSource::write(const QList<forms::FieldWrite> &writes) {
    // Only the name is taken from the form's writes; the slots change through setHop, addMiddle
    // and removeMiddle.
    for (const forms::FieldWrite &write : writes) {
        if (write.key == kName)
            name_ = write.value.toString();
    }
    emit changed();
    emit edited();
}

void ProxyChainFormSource::setHop(int index, const QString &name) {
    if (index < 0 || index >= hops_.size())
        return;
    hops_[index] = name;
    emit changed();
    emit edited();
}

void ProxyChainFormSource::addMiddle() {
    if (hops_.size() != 2)
        return;
    // Inserting at 1 keeps both ends: A, B becomes A, empty, B. The chain cannot be saved until
    // the new slot is filled.
    hops_.insert(1, QString());
    emit changed();
    emit edited();
}

void ProxyChainFormSource::removeMiddle() {
    if (hops_.size() != 3)
        return;
    hops_.removeAt(1);
    emit changed();
    emit edited();
}

// ------------------------------------------------------------------ editor

ProxyChainEditor::ProxyChainEditor(qint64 profileId, std::optional<ProxyChain> chain, QObject *parent)
    : QObject(parent), profileId_(profileId), chain_(std::move(chain)),
      source_(std::make_unique<ProxyChainFormSource>(chain_ ? chain_->name() : QString(),
                                                     chain_ ? chain_->hops() : QStringList())),
      form_(std::make_unique<forms::FormModel>(proxyChainSchema(), source_.get(), forms::FormModel::Mode::Live)) {
    // Watched while the form is open, so the graph is ready by the save.
    graph_ = std::make_unique<bind::Watch<ProxyChainGraphPtr>>(this, QStringLiteral("proxyChainGraph"),
                                                               std::function<void(const ProxyChainGraphPtr &)>(),
                                                               QVariant::fromValue(profileId_));
    // A message about the previous values no longer applies after an edit, and the path is
    // computed from the source, so its change is announced here.
    connect(source_.get(), &ProxyChainFormSource::edited, this, [this] {
        setError({});
        emit pathChanged();
    });
}

// Members are destroyed in reverse order of declaration, so the form goes before the source it
// holds a plain pointer to.
ProxyChainEditor::~ProxyChainEditor() = default;

QString ProxyChainEditor::title() const {
    const AppLocalizations &texts = currentAppLocalizations();
    return chain_ ? texts.proxyChain() : texts.newProxyChain();
}

QVariantList ProxyChainEditor::path() const {
    QVariantList shown;
    const QStringList &hops = source_->hops();
    for (int i = 0; i < hops.size(); ++i)
        shown.append(QVariantMap{{QStringLiteral("name"), hops.at(i)},
                                 {QStringLiteral("label"), proxyChainHopLabel(i, int(hops.size()))}});
    return shown;
}

int ProxyChainEditor::slotOf(const QString &key) const {
    const int count = int(source_->hops().size());
    if (key == kEntry)
        return 0;
    if (key == kExit)
        return count - 1;
    // The middle key has a slot only while there are three; with two, it gives -1 like an unknown
    // key.
    return key == kMiddle && count == 3 ? 1 : -1;
}

QString ProxyChainEditor::slotTitle(int index) const { return proxyChainHopLabel(index, int(source_->hops().size())); }

// An index outside the slots gives an empty name.
QString ProxyChainEditor::slotName(int index) const { return source_->hops().value(index); }

QVariantList ProxyChainEditor::slotChoices(int index, const QString &query) const {
    QVariantList taken;
    const QStringList &hops = source_->hops();
    for (int i = 0; i < hops.size(); ++i) {
        // The slot's own pick is not counted as taken, so it can still be listed. For hops A,
        // empty, B, the middle slot leaves out A and B.
        if (i != index && !hops.at(i).isEmpty())
            taken.append(hops.at(i));
    }
    const ProxyChainGraphPtr *graph = graph_->value();
    // Slot 0 is the entry and may list any outbound; later slots list only chainable ones.
    const QList<forms::SelectionSection> matching = forms::matchingSelectionSections(
        proxyChainHopSections(graph ? graph->get() : nullptr, index == 0),
        [](const QVariant &name) { return name.toString(); }, SearchQuery(query), taken);
    QVariantList out;
    for (const forms::SelectionSection &section : matching) {
        QVariantList entries;
        for (const QVariant &name : section.values)
            entries.append(QVariantMap{{QStringLiteral("name"), name},
                                       {QStringLiteral("detail"), section.subtitle(name).value_or(QString())}});
        out.append(QVariantMap{{QStringLiteral("title"), section.title}, {QStringLiteral("entries"), entries}});
    }
    return out;
}

bool ProxyChainEditor::slotOffersSearch(int index, const QString &query) const {
    const ProxyChainGraphPtr *graph = graph_->value();
    return forms::selectionOffersSearch(proxyChainHopSections(graph ? graph->get() : nullptr, index == 0),
                                        SearchQuery(query));
}

void ProxyChainEditor::pick(int index, const QString &name) {
    // An empty name is ignored, so a pick can replace a slot's hop but not clear it.
    if (!name.isEmpty())
        source_->setHop(index, name);
}

void ProxyChainEditor::act(const QString &key) {
    if (key == kAddHop)
        source_->addMiddle();
    else if (key == kRemoveHop)
        source_->removeMiddle();
}

void ProxyChainEditor::setError(const QString &text) {
    if (text == error_)
        return;
    error_ = text;
    emit errorTextChanged();
}

void ProxyChainEditor::save() {
    // A second save while one is running is dropped, so the same edit is not stored twice at once.
    if (saving_)
        return;
    const QString name = source_->name().trimmed();
    const QStringList &hops = source_->hops();
    // An empty slot equals QString(), so this finds any hop not yet picked. The name is trimmed
    // first, so one made of spaces counts as missing.
    if (name.isEmpty() || hops.contains(QString())) {
        setError(currentAppLocalizations().proxyChainIncomplete());
        return;
    }
    // An existing chain keeps its id and its enabled state; a new one is created enabled.
    const ProxyChain chain =
        chain_ ? ProxyChain(chain_->id(), name, hops, chain_->enabled()) : ProxyChain::create(name, hops, true);
    QCoro::Task<void> running = saving(chain);
    Q_UNUSED(running);
}

// The chain is taken by value because save() returns at the first suspension, and a reference to
// its local would then dangle.
QCoro::Task<void> ProxyChainEditor::saving(ProxyChain chain) {
    const Alive alive = lifetime_.alive();
    saving_ = true;
    form_->setBusy(true);
    emit savingChanged();
    QCoro::Task<std::optional<QString>> storing = bind::proxies::saveChain(profileId_, chain, chain_);
    const std::optional<QString> problem = co_await storing;
    // The editor may be gone when the store answers, so this must come before any member is
    // touched again.
    co_await alive;
    saving_ = false;
    form_->setBusy(false);
    emit savingChanged();
    // A returned text is the failure to show, and the form stays open to edits; no text means the
    // chain was stored.
    if (problem) {
        setError(*problem);
        co_return;
    }
    emit saved();
}

} // namespace veltrin::views
