/*
 * Turns the watched lists of rule providers and scripts into rows for QML, and turns the screens'
 * actions into calls on the resources' functions. Rows are identified by a text key, which each
 * action resolves against the current list before it does anything. Editing runs as a coroutine:
 * the editor's content is read, a free name is settled, the item is stored, and saved() is emitted
 * only if the store succeeded. The two pages follow the same path and share the naming and the
 * leave-the-editor steps.
 */
#include "veltrin/views/providers/resource_pages.h"

#include "veltrin/bind/resources_calls.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/profiles/resource_labels.h"

#include <QPointer>

namespace veltrin::views {

QList<ClashProvider> providersForImport(const QList<QPair<QString, QString>> &named, const QStringList &reserved) {
    QList<ClashProvider> providers;
    const QString fallback = currentAppLocalizations().ruleProviders();
    // A lone entry with a name returns here, trimmed and without consulting the reserved labels.
    // In all other cases the given labels are ignored and the names come from the URLs.
    if (named.size() == 1 && !named.first().first.trimmed().isEmpty())
        return {ClashProvider::create(named.first().first.trimmed(), named.first().second.trimmed())};
    QStringList urls;
    for (const auto &[label, url] : named)
        urls.append(url.trimmed());
    // All URLs are named in one call so that the new labels can also differ from each other. The
    // loop pairs them by index, so the result must hold one label per URL, in the same order.
    const QStringList labels = labelsForUrls(urls, reserved, fallback);
    for (qsizetype i = 0; i < urls.size(); ++i)
        providers.append(ClashProvider::create(labels[i], urls[i]));
    return providers;
}

namespace {

// The id travels as decimal text because a QML number is a double, exact only up to 2^53:
// 9007199254740993 would come back as 9007199254740992 and match no item.
QString keyOf(qint64 id) { return QString::number(id); }

// What the two editors share: the name from the title or asked for, and
// refused when another item carries it; nothing when there is none.
QCoro::Task<std::optional<QString>> editedName(QString title, QString hint, std::function<bool(QString)> taken) {
    // A title of spaces alone counts as empty and leads to the question. The arguments are taken
    // by value because the coroutine may be suspended in a dialog long after the caller's own
    // strings have gone.
    std::optional<QString> name = title.trimmed();
    if (name->isEmpty()) {
        QCoro::Task<std::optional<QString>> asking = bind::resources::askName(hint);
        name = co_await asking;
        if (!name)
            co_return std::nullopt;
    }
    // Checked for typed titles and asked names alike. A taken name ends in the same empty result
    // as a cancelled question, so callers need only one test before they store.
    if (taken(*name)) {
        QCoro::Task<void> telling = bind::resources::showNameTaken();
        co_await telling;
        co_return std::nullopt;
    }
    co_return name;
}

// Leaving an edited document asks; Confirm saves (the save closes the
// page), Cancel leaves.
template <typename Save> editor::EditorState::PopCallback askingToSave(Save save) {
    // The result tells the editor whether it may leave now. After a save it is false even if
    // nothing was stored, so a refused name leaves the editor open with its text; a successful
    // save closes it through saved(). The save function is captured by copy, since this callback
    // outlives the call that made it.
    return [save](QString title, editor::EditorContent content) -> QCoro::Task<bool> {
        QCoro::Task<bool> asking = bind::resources::askSaveChanges();
        if (!co_await asking)
            co_return true;
        QCoro::Task<void> saving = save(title, content);
        co_await saving;
        co_return false;
    };
}

} // namespace

// One signal serves all the list's properties, so a change makes QML read each of them again from
// list_.
ClashProvidersPage::ClashProvidersPage(QObject *parent)
    : QObject(parent),
      list_(this, QStringLiteral("clashProviders"), [this](const QList<ClashProvider> &) { emit listChanged(); }) {}

QVariantList ClashProvidersPage::rows() const {
    QVariantList rows;
    // The value is null until the list has loaded, which gives no rows; loaded() tells that state
    // from a stored list that is empty. A remote provider or one in the mrs format is marked as
    // not editable.
    for (const ClashProvider &provider : list_.value() ? *list_.value() : QList<ClashProvider>())
        rows.append(QVariantMap{
            {QStringLiteral("key"), keyOf(provider.id())},
            {QStringLiteral("label"), provider.label()},
            {QStringLiteral("behavior"), enumName(provider.behavior())},
            {QStringLiteral("remote"), provider.isRemote()},
            {QStringLiteral("editable"), !provider.isRemote() && provider.format() != RuleProviderFormat::mrs}});
    return rows;
}

QStringList ClashProvidersPage::labels() const {
    QStringList labels;
    for (const ClashProvider &provider : list_.value() ? *list_.value() : QList<ClashProvider>())
        labels.append(provider.label());
    return labels;
}

QStringList ClashProvidersPage::urls() const {
    QStringList urls;
    for (const ClashProvider &provider : list_.value() ? *list_.value() : QList<ClashProvider>())
        if (provider.isRemote())
            urls.append(provider.url());
    return urls;
}

// An empty key never matches, since an id's text has at least one digit. That is how "" comes to
// mean a new provider in openEditor and saveEdited.
std::optional<ClashProvider> ClashProvidersPage::find(const QString &key) const {
    for (const ClashProvider &provider : list_.value() ? *list_.value() : QList<ClashProvider>())
        if (keyOf(provider.id()) == key)
            return provider;
    return std::nullopt;
}

void ClashProvidersPage::importUrls(const QVariant &named) {
    QList<QPair<QString, QString>> entries;
    // A missing label or url reads as an empty string, so a form that sends only a URL still works
    // and gets its name from that URL.
    for (const QVariant &entry : named.toList())
        entries.append({entry.toMap().value(QStringLiteral("label")).toString(),
                        entry.toMap().value(QStringLiteral("url")).toString()});
    const QList<ClashProvider> providers = providersForImport(entries, labels());
    if (providers.size() == 1)
        bind::resources::putProvider(providers.first());
    else if (!providers.isEmpty())
        bind::resources::putProviders(providers);
}

void ClashProvidersPage::openEditor(editor::EditorState *editor, const QString &key) {
    if (!editor)
        return;
    // A key without a provider opens an empty text. Only the key is kept for the save, which looks
    // the provider up again and so works with the record as it stands then.
    const std::optional<ClashProvider> provider = find(key);
    if (provider)
        editor->openFile(provider->path());
    else
        editor->openText(QString());
    // Reading the content suspends the coroutine, and the page can be destroyed meanwhile. The
    // QPointer then turns null, and the check after the read stops before the page is used.
    const QPointer<ClashProvidersPage> self(this);
    auto save = [self, key](QString title, editor::EditorContent content) -> QCoro::Task<void> {
        QCoro::Task<QByteArray> reading = content.readBytes();
        const QByteArray bytes = co_await reading;
        if (!self)
            co_return;
        QCoro::Task<void> saving = self->saveEdited(key, title, bytes);
        co_await saving;
    };
    // Saving directly and confirming on the way out run the same function, so both apply the same
    // naming and storing rules.
    editor->onSave = save;
    editor->onPop = askingToSave(save);
}

// Sets no save or leave callback, so this page stores nothing from a preview. An unknown key
// leaves the editor as it was.
void ClashProvidersPage::openPreview(editor::EditorState *editor, const QString &key) {
    if (const std::optional<ClashProvider> provider = find(key); editor && provider)
        editor->openFile(provider->path());
}

QCoro::Task<void> ClashProvidersPage::saveEdited(QString key, QString title, QByteArray content) {
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<ClashProvider> edited = find(key);
    // The edited provider's own label is left out, or saving under an unchanged name would be
    // refused. With A and B stored and A being edited, "A" passes and "B" is taken.
    const QStringList others = [&] {
        QStringList labels;
        for (const ClashProvider &provider : list_.value() ? *list_.value() : QList<ClashProvider>())
            if (!edited || provider.id() != edited->id())
                labels.append(provider.label());
        return labels;
    }();
    QCoro::Task<std::optional<QString>> naming = editedName(
        title, currentAppLocalizations().name(), [others](const QString &name) { return others.contains(name); });
    const std::optional<QString> name = co_await naming;
    if (!name || !*alive)
        co_return;
    // An edit changes only the label of the existing record, while a new provider starts from its
    // name alone. The earlier record goes along with the store call, and is empty for a new one.
    const ClashProvider provider = edited ? edited->copyWith({.label = *name}) : ClashProvider::create(*name);
    QCoro::Task<bool> storing = bind::resources::putProvider(provider, content, edited);
    const bool stored = co_await storing;
    // Without this signal the editor stays open, so a failed store does not cost the user the
    // text.
    if (stored && *alive)
        emit saved();
}

void ClashProvidersPage::sync(const QString &key) {
    // No content is passed, and the same record stands as both the new and the earlier one, so the
    // sync changes no field itself.
    if (const std::optional<ClashProvider> provider = find(key))
        bind::resources::putProvider(*provider, std::nullopt, *provider, true);
}

void ClashProvidersPage::remove(const QString &key) {
    if (const std::optional<ClashProvider> provider = find(key))
        bind::resources::deleteProviderAsking(*provider);
}

ScriptsPage::ScriptsPage(QObject *parent)
    : QObject(parent), list_(this, QStringLiteral("scripts"), [this](const QList<Script> &) { emit listChanged(); }) {}

// As with the providers, an unloaded list gives no rows. A script counts as remote when it has a
// URL.
QVariantList ScriptsPage::rows() const {
    QVariantList rows;
    for (const Script &script : list_.value() ? *list_.value() : QList<Script>())
        rows.append(QVariantMap{{QStringLiteral("key"), keyOf(script.id())},
                                {QStringLiteral("label"), script.label()},
                                {QStringLiteral("remote"), script.url().has_value()},
                                {QStringLiteral("updatingKey"), script.updatingKey()},
                                {QStringLiteral("updated"), script.lastUpdateTime().toQDateTime()}});
    return rows;
}

std::optional<Script> ScriptsPage::find(const QString &key) const {
    for (const Script &script : list_.value() ? *list_.value() : QList<Script>())
        if (keyOf(script.id()) == key)
            return script;
    return std::nullopt;
}

// The check reports no problem as an empty optional, which becomes the empty string that QML tests
// for.
QString ScriptsPage::urlProblem(const QString &text) const { return scriptUrlProblem(text).value_or(QString()); }

void ScriptsPage::importUrl(const QString &url) { bind::resources::importScript(url); }

void ScriptsPage::openEditor(editor::EditorState *editor, const QString &key) {
    if (!editor)
        return;
    // The template is both the text of a new script and the second argument when an existing
    // script's file is opened.
    const QString blank = QString::fromUtf8(kScriptTemplate);
    if (const std::optional<Script> script = find(key))
        editor->openFile(script->path(), blank);
    else
        editor->openText(blank);
    const QPointer<ScriptsPage> self(this);
    // The same guarded path as for providers, except that the content is read as text rather than
    // bytes.
    auto save = [self, key](QString title, editor::EditorContent content) -> QCoro::Task<void> {
        QCoro::Task<QString> reading = content.readText();
        const QString text = co_await reading;
        if (!self)
            co_return;
        QCoro::Task<void> saving = self->saveEdited(key, title, text);
        co_await saving;
    };
    editor->onSave = save;
    editor->onPop = askingToSave(save);
}

QCoro::Task<void> ScriptsPage::saveEdited(QString key, QString title, QString text) {
    const std::shared_ptr<bool> alive = alive_;
    const std::optional<Script> edited = find(key);
    // A copy, because the name check may run after a dialog, when the watched list can already
    // have changed. The check also receives the edited script, not just the name.
    const QList<Script> scripts = list_.value() ? *list_.value() : QList<Script>();
    QCoro::Task<std::optional<QString>> naming =
        editedName(title, currentAppLocalizations().pleaseEnterScriptName(),
                   [scripts, edited](const QString &name) { return scriptsHaveLabel(scripts, name, edited); });
    const std::optional<QString> name = co_await naming;
    if (!name || !*alive)
        co_return;
    // The label is the only field changed on an existing script. The text is handed over
    // separately in the store call.
    const Script script = edited ? edited->copyWith({.label = *name}) : Script::create(*name);
    QCoro::Task<bool> saving = bind::resources::saveScript(script, text);
    const bool stored = co_await saving;
    if (stored && *alive)
        emit saved();
}

void ScriptsPage::sync(const QString &key) {
    // The key is resolved at the time of the click, so a row whose script has gone meanwhile does
    // nothing; remove() behaves the same way.
    if (const std::optional<Script> script = find(key))
        bind::resources::syncScript(*script);
}

void ScriptsPage::remove(const QString &key) {
    if (const std::optional<Script> script = find(key))
        bind::resources::deleteScriptAsking(*script);
}

} // namespace veltrin::views
