/*
 * Connects one stored rule list to the list editor. The owner is settled before the component
 * completes; from then on a watch delivers the list to show(), which replaces the entries, and the
 * edits go to bind::rules under the same owner. The edit methods here leave the entries alone.
 */
#include "veltrin/views/rules/rule_list_page.h"

#include "veltrin/bind/settings_calls.h"
#include "veltrin/views/rules/rule_entries.h"

namespace veltrin::rule_views {

RuleListPage::RuleListPage(QObject *parent) : forms::ListEditorModel(parent) {}

RuleListPage::~RuleListPage() = default;

// Ignored once complete, since the watch is already bound to its list. An id that is null or not a
// number selects the global rules.
void RuleListPage::setProfileId(const QVariant &id) {
    if (complete_)
        return;
    bool ok = false;
    const qint64 number = id.toLongLong(&ok);
    owner_ = id.isValid() && !id.isNull() && ok ? std::optional<qint64>(number) : std::nullopt;
    emit profileIdChanged();
}

// QML calls this after the initial properties are set, so owner_ is final here.
void RuleListPage::componentComplete() {
    complete_ = true;
    const auto onRules = [this](const QList<Rule> &rules) { show(rules); };
    rules_ = owner_ ? std::make_unique<bind::Watch<QList<Rule>>>(this, QStringLiteral("profileRules"), onRules,
                                                                 QVariant::fromValue(*owner_))
                    : std::make_unique<bind::Watch<QList<Rule>>>(this, QStringLiteral("globalRules"), onRules);
}

void RuleListPage::show(const QList<Rule> &rules) {
    QList<forms::ListEditorEntry> entries;
    entries.reserve(rules.size());
    for (const Rule &rule : rules) {
        SearchQuery::Fields texts;
        for (const QString &field : rule.searchFields())
            texts.append(field);
        // The id as decimal text is the entry's key; remove() turns it back into the 64-bit id.
        entries.append({QString::number(rule.id()), texts, ruleVariant(rule)});
    }
    setEntries(entries);
}

void RuleListPage::put(const QVariant &rule) {
    if (const std::optional<Rule> given = ruleFromVariant(rule))
        bind::rules::put(owner_, *given);
}

void RuleListPage::putAll(const QVariant &rules) {
    const QList<Rule> given = rulesFromVariant(rules);
    // A value that is not a rule list reads as empty, so it writes nothing.
    if (!given.isEmpty())
        bind::rules::putAll(owner_, given);
}

void RuleListPage::remove(const QStringList &keys) {
    QList<qint64> ids;
    for (const QString &key : keys)
        ids.append(key.toLongLong());
    bind::rules::delAll(owner_, ids);
}

void RuleListPage::moveItem(int from, int to) { bind::rules::order(owner_, from, to); }

} // namespace veltrin::rule_views
