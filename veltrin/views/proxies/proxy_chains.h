#pragma once

// The proxy chains of one profile: the section that lists them with their
// state (switch, edit, delete) and the editor of one chain on the form kit
// (name, two or three hops picked from the outbounds that can serve there,
// the path they make). Both read the profile's chain list and the graph
// their checks need through typed watches; changes go through the proxies
// calls (proxies_calls.h), which tell the user what a refused change means.
//
//   ProxyChainsSection { id: chains; profileId: page.profileId }
//   ... chains.editor(id) -> a ProxyChainEditor for the editor page

#include "veltrin/bind/watch.h"
#include "veltrin/common/lifetime.h"
#include "veltrin/forms/field_source.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/forms/selection_rules.h"
#include "veltrin/profiles/proxy_chain.h"
#include "veltrin/profiles/proxy_chain_graph.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace veltrin::views {

using ProxyChainGraphPtr = std::shared_ptr<const ProxyChainGraph>;

// "Entry" for the first slot, "Exit" for the last, "Middle" between.
QString proxyChainHopLabel(int index, int count);

// What the hop picker may list for a slot: the visible groups, then the
// proxies, in configuration order, each value a name whose subtitle is its
// type; every slot but the entry only outbounds that can dial through
// another hop. Titles in the current language.
QList<forms::SelectionSection> proxyChainHopSections(const ProxyChainGraph *graph, bool entry);

class ProxyChainEditor;

class ProxyChainsSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The profile's id in decimal (a 64-bit id is more than a QML number
    // holds exactly); "" for none.
    Q_PROPERTY(QString profileId READ profileKey WRITE setProfileKey NOTIFY profileIdChanged)
    // One map per chain, in list order: id, name, hops, enabled, issue (the
    // issue's text; empty without one).
    Q_PROPERTY(QVariantList chains READ chains NOTIFY chainsChanged)
public:
    explicit ProxyChainsSection(QObject *parent = nullptr);
    ~ProxyChainsSection() override;

    qint64 profileId() const { return profileId_; }
    QString profileKey() const { return profileId_ < 0 ? QString() : QString::number(profileId_); }
    void setProfileId(qint64 id);
    void setProfileKey(const QString &key);
    QVariantList chains() const { return rows_; }

    // The switch: turning off is refused while rules or the MATCH target
    // name the chain; the row follows the store.
    Q_INVOKABLE void setEnabled(const QString &id, bool enabled);
    // Asks, then deletes (refused like turning off).
    Q_INVOKABLE void remove(const QString &id);
    // The editor of the chain with that id, or of a new chain ("" or an id
    // not listed); the page that shows it owns it.
    Q_INVOKABLE veltrin::views::ProxyChainEditor *editor(const QString &id);

signals:
    void profileIdChanged();
    void chainsChanged();

private:
    void rebuild();
    std::optional<ProxyChain> chainOf(const QString &id) const;

    qint64 profileId_ = -1;
    QList<ProxyChain> list_;
    QVariantList rows_;
    std::unique_ptr<bind::Watch<QList<ProxyChain>>> chains_;
    std::unique_ptr<bind::Watch<ProxyChainGraphPtr>> graph_;
};

// The editor's values: the name as typed and the hop slots (two or three,
// "" while empty), under the form's keys.
class ProxyChainFormSource : public forms::FieldSource {
    Q_OBJECT
public:
    ProxyChainFormSource(QString name, QStringList hops, QObject *parent = nullptr);
    QVariant value(const QString &key) const override;
    void write(const QList<forms::FieldWrite> &writes) override;

    const QString &name() const { return name_; }
    const QStringList &hops() const { return hops_; }
    void setHop(int index, const QString &name);
    // Inserts an empty middle slot (two slots), or drops the middle one.
    void addMiddle();
    void removeMiddle();

signals:
    // The user changed the name or a slot.
    void edited();

private:
    QString name_;
    QStringList hops_;
};

class ProxyChainEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chains section")
    Q_PROPERTY(veltrin::forms::FormModel *form READ form CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // The slots as the path shows them: name ("" while empty), label.
    Q_PROPERTY(QVariantList path READ path NOTIFY pathChanged)
public:
    ProxyChainEditor(qint64 profileId, std::optional<ProxyChain> chain, QObject *parent = nullptr);
    ~ProxyChainEditor() override;

    forms::FormModel *form() const { return form_.get(); }
    QString title() const;
    QString errorText() const { return error_; }
    bool saving() const { return saving_; }
    QVariantList path() const;

    // The slot a hop row stands for ("entry", "middle", "exit"), or -1.
    Q_INVOKABLE int slotOf(const QString &key) const;
    // The picker of a slot: its title; its sections matching `query`
    // without the other slots' picks, one map per section: title, entries
    // (name, detail); whether it offers a search.
    Q_INVOKABLE QString slotTitle(int index) const;
    Q_INVOKABLE QVariantList slotChoices(int index, const QString &query) const;
    Q_INVOKABLE bool slotOffersSearch(int index, const QString &query) const;
    Q_INVOKABLE QString slotName(int index) const;
    Q_INVOKABLE void pick(int index, const QString &name);
    // The form's action rows ("addHop", "removeHop").
    Q_INVOKABLE void act(const QString &key);
    // Checks and stores; `saved` when it went through, else the error text.
    Q_INVOKABLE void save();

signals:
    void errorTextChanged();
    void savingChanged();
    void pathChanged();
    void saved();

private:
    QCoro::Task<void> saving(ProxyChain chain);
    void setError(const QString &text);

    qint64 profileId_;
    std::optional<ProxyChain> chain_;
    std::unique_ptr<ProxyChainFormSource> source_;
    std::unique_ptr<forms::FormModel> form_;
    std::unique_ptr<bind::Watch<ProxyChainGraphPtr>> graph_;
    QString error_;
    bool saving_ = false;
    Lifetime lifetime_;
};

} // namespace veltrin::views
