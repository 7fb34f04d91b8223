#pragma once

// The Extend page's model over one subscription or file profile: its
// extension mode (standard: its added rules and MATCH target; script: the
// stored script that rewrites it), every choice written at once, and
// "Apply now" while the profile is the current one and what it is built
// from differs from what was last applied.

#include "veltrin/bind/watch.h"
#include "veltrin/config/clash_config.h"
#include "veltrin/config/rule.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/profiles/script.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace veltrin::views {

// What the profile is built from as this page edits it: the mode, script
// and MATCH target, its added rules, the global rules it switches off.
struct ExtendInputs {
    std::optional<ExtendType> type;
    std::optional<qint64> scriptId;
    std::optional<QString> matchTarget;
    QList<Rule> rules;
    QList<qint64> disabledRuleIds;
    bool operator==(const ExtendInputs &) const = default;
};

// The MATCH target picker's entries in order: "" (follow the profile), the
// built-in targets that name no group, then the groups and the proxies of
// the profile's configuration.
QStringList matchTargetChoices(const std::optional<ClashConfig> &outbounds);
// A MATCH target that names nothing the loaded configuration knows.
bool matchTargetUnresolved(const std::optional<QString> &target, const std::optional<ClashConfig> &outbounds);

class ExtendPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profiles page for a card")
    // The profile's id as decimal text (exact beyond a QML number).
    Q_PROPERTY(QString profileId READ profileIdText CONSTANT)
    // "standard" or "script".
    Q_PROPERTY(QString mode READ mode NOTIFY profileChanged)
    // The stored scripts: { key, label, chosen }.
    Q_PROPERTY(QVariantList scripts READ scripts NOTIFY scriptsChanged)
    // The profile's added rules as their core texts.
    Q_PROPERTY(QStringList rules READ rules NOTIFY inputsChanged)
    // The MATCH target, "" when the profile's own rule keeps its target.
    Q_PROPERTY(QString matchTarget READ matchTarget NOTIFY profileChanged)
    Q_PROPERTY(bool matchTargetUnresolved READ isMatchTargetUnresolved NOTIFY outboundsChanged)
    Q_PROPERTY(QStringList matchTargets READ matchTargets NOTIFY outboundsChanged)
    Q_PROPERTY(bool applyShown READ applyShown NOTIFY applyChanged)
    Q_PROPERTY(bool applyEnabled READ applyEnabled NOTIFY applyChanged)
    Q_PROPERTY(bool applying READ applying NOTIFY applyChanged)
public:
    explicit ExtendPage(qint64 profileId, QObject *parent = nullptr);
    ~ExtendPage() override;

    QString profileIdText() const { return QString::number(profileId_); }
    QString mode() const;
    QVariantList scripts() const;
    QStringList rules() const;
    QString matchTarget() const;
    bool isMatchTargetUnresolved() const;
    QStringList matchTargets() const;
    bool applyShown() const;
    bool applyEnabled() const { return !applying_ && inputs().has_value(); }
    bool applying() const { return applying_; }

    // Writes the mode ("standard", "script"), keeping the script and the
    // MATCH target.
    Q_INVOKABLE void setMode(const QString &mode);
    // The script with that key becomes the profile's; the chosen one again
    // clears the choice.
    Q_INVOKABLE void chooseScript(const QString &key);
    // "" follows the profile's own MATCH rule.
    Q_INVOKABLE void setMatchTarget(const QString &target);
    // Applies the current profile (at least 600 ms of progress); "Applied"
    // and a new baseline on success.
    Q_INVOKABLE void apply();
    // The page has gone: the current profile is applied again if stale.
    Q_INVOKABLE void closed();

    // Present once both rule lists have loaded.
    std::optional<ExtendInputs> inputs() const;

signals:
    void profileChanged();
    void scriptsChanged();
    void inputsChanged();
    void outboundsChanged();
    void applyChanged();

private:
    std::optional<Profile> profile() const;
    void takeBaseline();
    QCoro::Task<void> checkApplied();
    QCoro::Task<void> runApply(ExtendInputs inputs);

    qint64 profileId_;
    std::optional<ExtendInputs> baseline_;
    bool watching_ = false;
    bool unappliedOnOpen_ = false;
    bool applying_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bind::Watch<QList<Profile>> profiles_;
    bind::Watch<std::optional<qint64>> current_;
    bind::Watch<QList<Script>> scripts_;
    bind::Watch<QList<Rule>> rules_;
    bind::Watch<QList<qint64>> disabled_;
    bind::Watch<ClashConfig> outbounds_;
};

} // namespace veltrin::views
