/*
 * Models the page that extends one profile: its mode, script, added rules and MATCH target, and
 * whether an apply button is due. The setters only send changes to the stored profile; the new
 * state comes back through the watches, which emit the signals and call takeBaseline(). The first
 * complete inputs become the baseline, and applyShown() compares the current ones with it.
 * checkApplied() and runApply() are coroutines that may outlive the page, so both check the shared
 * alive_ flag before they touch a member again.
 */
#include "veltrin/views/profiles/extend_page.h"

#include "veltrin/bind/profiles_calls.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/enum/enums.h"

#include <QSet>
#include <QTimer>
#include <qcoro/qcorotimer.h>

namespace veltrin::views {

QStringList matchTargetChoices(const std::optional<ClashConfig> &outbounds) {
    QSet<QString> groups;
    if (outbounds)
        for (const ProxyGroup &group : outbounds->proxyGroups())
            groups.insert(group.name());
    // The empty entry comes first and stands for no target; setMatchTarget() clears the field for
    // it.
    QStringList choices{QString()};
    // A built-in name that a group also carries is left out here, so it appears once, in the place
    // of the group below.
    for (const QString &name : ruleTargetNames())
        if (!groups.contains(name))
            choices.append(name);
    if (outbounds) {
        for (const ProxyGroup &group : outbounds->proxyGroups())
            choices.append(group.name());
        for (const Proxy &proxy : outbounds->proxies())
            choices.append(proxy.name());
    }
    return choices;
}

bool matchTargetUnresolved(const std::optional<QString> &target, const std::optional<ClashConfig> &outbounds) {
    // Without a target, or before the outbounds are known, there is nothing to report; built-in
    // targets resolve without a lookup.
    if (!target || !outbounds || ruleTargets().contains(*target))
        return false;
    for (const ProxyGroup &group : outbounds->proxyGroups())
        if (group.name() == *target)
            return false;
    for (const Proxy &proxy : outbounds->proxies())
        if (proxy.name() == *target)
            return false;
    return true;
}

ExtendPage::ExtendPage(qint64 profileId, QObject *parent)
    : QObject(parent), profileId_(profileId), profiles_(this, QStringLiteral("profiles"),
                                                        [this](const QList<Profile> &) {
                                                            emit profileChanged();
                                                            takeBaseline();
                                                        }),
      current_(this, QStringLiteral("currentProfileId"),
               [this](const std::optional<qint64> &) { emit applyChanged(); }),
      scripts_(this, QStringLiteral("scripts"), [this](const QList<Script> &) { emit scriptsChanged(); }),
      rules_(
          this, QStringLiteral("profileRules"), [this](const QList<Rule> &) { takeBaseline(); },
          QVariant::fromValue(profileId)),
      disabled_(
          this, QStringLiteral("profileDisabledRuleIds"), [this](const QList<qint64> &) { takeBaseline(); },
          QVariant::fromValue(profileId)),
      // Kept alive while the page is open: the MATCH target's picker and
      // colour read the profile's groups and proxies.
      outbounds_(
          this, QStringLiteral("clashConfig"), [this](const ClashConfig &) { emit outboundsChanged(); },
          QVariant::fromValue(profileId)) {
    // The chosen script and the MATCH target are read from the profile, so a profile change must
    // refresh those properties too.
    connect(this, &ExtendPage::profileChanged, this, &ExtendPage::scriptsChanged);
    connect(this, &ExtendPage::profileChanged, this, &ExtendPage::outboundsChanged);
    // The watches tell their first values while they are made.
    watching_ = true;
    // Made up for here, because takeBaseline() returns early while the watches are still being
    // constructed and inputs() could not read them all.
    takeBaseline();
    checkApplied();
}

// The flag is shared, so a coroutine holding its own copy of the pointer can still read it after
// the page is gone.
ExtendPage::~ExtendPage() { *alive_ = false; }

std::optional<Profile> ExtendPage::profile() const {
    return profiles_.value() ? getProfile(*profiles_.value(), profileId_) : std::nullopt;
}

std::optional<ExtendInputs> ExtendPage::inputs() const {
    // Incomplete inputs are reported as absent, so that rules arriving late are not mistaken for
    // an edit against the baseline. A profile that is not stored still gives inputs, with its
    // three fields empty.
    if (!rules_.value() || !disabled_.value())
        return std::nullopt;
    const std::optional<Profile> at = profile();
    return ExtendInputs{.type = at ? std::optional(at->extendType()) : std::nullopt,
                        .scriptId = at ? at->scriptId() : std::nullopt,
                        .matchTarget = at ? at->matchTarget() : std::nullopt,
                        .rules = *rules_.value(),
                        .disabledRuleIds = *disabled_.value()};
}

void ExtendPage::takeBaseline() {
    if (!watching_)
        return;
    // Taken once here; after that only a successful runApply() moves it.
    if (!baseline_)
        baseline_ = inputs();
    emit inputsChanged();
    emit applyChanged();
}

QCoro::Task<void> ExtendPage::checkApplied() {
    const std::shared_ptr<bool> alive = alive_;
    // Asked only for a stored profile that is the current one.
    if (bind::profiles::stored(profileId_) && current_.value() && *current_.value() == profileId_) {
        QCoro::Task<bool> asking = bind::profiles::inputsApplied();
        const bool applied = co_await asking;
        // The page may have been destroyed during the wait; the local pointer is read before any
        // member.
        if (*alive && !applied) {
            // Makes applyShown() offer the button even though the inputs still equal the baseline,
            // since the difference arose before the page opened.
            unappliedOnOpen_ = true;
            emit applyChanged();
        }
    }
}

QString ExtendPage::mode() const {
    const std::optional<Profile> at = profile();
    return enumName(at ? at->extendType() : ExtendType::standard);
}

QVariantList ExtendPage::scripts() const {
    QVariantList rows;
    const std::optional<Profile> at = profile();
    const std::optional<qint64> chosen = at ? at->scriptId() : std::nullopt;
    // The ids travel as texts, which chooseScript() parses back into numbers.
    for (const Script &script : scripts_.value() ? *scripts_.value() : QList<Script>())
        rows.append(QVariantMap{{QStringLiteral("key"), QString::number(script.id())},
                                {QStringLiteral("label"), script.label()},
                                {QStringLiteral("chosen"), chosen == script.id()}});
    return rows;
}

QStringList ExtendPage::rules() const {
    QStringList texts;
    for (const Rule &rule : rules_.value() ? *rules_.value() : QList<Rule>())
        texts.append(rule.rawValue());
    return texts;
}

QString ExtendPage::matchTarget() const {
    const std::optional<Profile> at = profile();
    return at ? at->matchTarget().value_or(QString()) : QString();
}

bool ExtendPage::isMatchTargetUnresolved() const {
    const std::optional<Profile> at = profile();
    const std::optional<ClashConfig> outbounds =
        outbounds_.value() ? std::optional<ClashConfig>(*outbounds_.value()) : std::nullopt;
    return matchTargetUnresolved(at ? at->matchTarget() : std::nullopt, outbounds);
}

QStringList ExtendPage::matchTargets() const {
    return matchTargetChoices(outbounds_.value() ? std::optional<ClashConfig>(*outbounds_.value()) : std::nullopt);
}

bool ExtendPage::applyShown() const {
    if (applying_)
        return true;
    const std::optional<ExtendInputs> now = inputs();
    // Shown for the current profile alone. An edit that is undone hides the button again, unless
    // the profile was already unapplied on opening.
    return current_.value() && *current_.value() == profileId_ && now && (unappliedOnOpen_ || now != baseline_);
}

void ExtendPage::setMode(const QString &mode) {
    // A name that matches no mode is ignored and the stored mode stays.
    const std::optional<ExtendType> type = enumFromName<ExtendType>(mode);
    if (type)
        bind::profiles::updateProfile(profileId_, [type](Profile p) { return p.copyWith({.extendType = *type}); });
}

void ExtendPage::chooseScript(const QString &key) {
    const qint64 id = key.toLongLong();
    bind::profiles::updateProfile(profileId_, [id](Profile p) {
        // Choosing the chosen script again clears it: with script 7 stored, key "7" leaves none,
        // while key "9" stores 9.
        return p.copyWith({.scriptId = p.scriptId() == id ? std::optional<qint64>() : std::optional<qint64>(id)});
    });
}

void ExtendPage::setMatchTarget(const QString &target) {
    bind::profiles::updateProfile(profileId_, [target](Profile p) {
        return p.copyWith(
            {.matchTarget = target.isEmpty() ? std::optional<QString>() : std::optional<QString>(target)});
    });
}

void ExtendPage::apply() {
    const std::optional<ExtendInputs> now = inputs();
    // A second press during a running apply is dropped, and so is one before the inputs are
    // complete.
    if (applying_ || !now)
        return;
    runApply(*now);
}

// Takes the inputs by value, as they were when the apply began. An edit made during the wait
// therefore differs from the new baseline afterwards, and the button stays.
QCoro::Task<void> ExtendPage::runApply(ExtendInputs applied) {
    const std::shared_ptr<bool> alive = alive_;
    applying_ = true;
    emit applyChanged();
    // The progress shows for at least 600 ms (a coarse timer may end early).
    QTimer least;
    least.setTimerType(Qt::PreciseTimer);
    least.setSingleShot(true);
    least.start(600);
    QCoro::Task<bool> applying = bind::profiles::applyCurrent();
    const bool done = co_await applying;
    // An apply that ends after 200 ms waits for the remaining 400; one that takes 900 ms finds the
    // timer stopped and goes straight on.
    if (least.isActive())
        co_await &least;
    // Checked after both waits, as the page may be destroyed in either; the lines below write
    // members.
    if (!*alive)
        co_return;
    // On failure the baseline and unappliedOnOpen_ stay as they were, so the button remains for
    // another try.
    if (done) {
        baseline_ = std::move(applied);
        unappliedOnOpen_ = false;
        bind::profiles::showApplied();
    }
    // Cleared after success and failure alike; otherwise apply() would refuse further calls.
    applying_ = false;
    emit applyChanged();
}

// Called without comparing inputs here; the profile calls receive the request on each close.
void ExtendPage::closed() { bind::profiles::autoApply(); }

} // namespace veltrin::views
