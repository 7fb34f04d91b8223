/*
 * Keeps watches on one custom profile and on its data, rules, groups and issues, and turns their
 * latest values into the texts and states of the overview. The watches call update(), which takes
 * the baseline inputs once and emits changed(); the getters then compute afresh. Leaving goes in
 * steps: requestBack() may hold the pop until nameGiven(), afterPop() deletes an untouched new
 * profile, and closed() does so if that has not happened yet, or re-applies when the inputs differ
 * from the baseline. discarded_ is shared by the last two, so the profile is discarded once.
 */
#include "veltrin/views/profiles/custom_profile_page.h"

#include "veltrin/bind/profiles_calls.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/route.h"
#include "veltrin/views/profiles/profile_edit.h"

#include <QCoreApplication>
#include <QQmlEngine>
#include <QTimer>

namespace veltrin::views {
namespace {

QVariantMap stateMap(const QString &text, bool enabled, bool issue) {
    return {{QStringLiteral("text"), text}, {QStringLiteral("enabled"), enabled}, {QStringLiteral("issue"), issue}};
}

QVariantMap countMap(const CountLine &line) {
    return {{QStringLiteral("text"), line.text}, {QStringLiteral("error"), line.error}};
}

} // namespace

CustomProfilePage::CustomProfilePage(qint64 profileId, bool isNew, QObject *parent)
    : QObject(parent), profileId_(profileId), isNew_(isNew),
      profiles_(this, QStringLiteral("profiles"), [this](const QList<Profile> &) { update(); }),
      data_(
          this, QStringLiteral("customProfileData"), [this](const std::optional<CustomProfileData> &) { update(); },
          QVariant::fromValue(profileId)),
      rules_(
          this, QStringLiteral("profileRules"), [this](const QList<Rule> &) { update(); },
          QVariant::fromValue(profileId)),
      groups_(
          this, QStringLiteral("proxyGroups"), [this](const QList<ProxyGroup> &) { update(); },
          QVariant::fromValue(profileId)),
      issues_(
          this, QStringLiteral("customProfileIssues"), [this](const CustomProfileIssues &) { update(); },
          QVariant::fromValue(profileId)) {
    // The profile as first seen, not refreshed later: untouched() and requestBack() compare the
    // current label with this one.
    initialProfile_ = profile();
    // Until here update() returns at once. A watch reports its first value while the watches
    // declared after it do not exist yet, and inputs() would read those.
    watching_ = true;
    // Catches up on the first values, which update() ignored during construction.
    update();
}

CustomProfilePage::~CustomProfilePage() = default;

std::optional<Profile> CustomProfilePage::profile() const {
    return profiles_.value() ? getProfile(*profiles_.value(), profileId_) : std::nullopt;
}

CustomProfileLists CustomProfilePage::lists() const {
    return {.profile = profile(),
            .groups = groups_.value() ? std::optional(*groups_.value()) : std::nullopt,
            .rules = rules_.value() ? std::optional(*rules_.value()) : std::nullopt};
}

CustomProfileInputs CustomProfilePage::inputs() const {
    // The data has two layers: the watch may have no value yet, and the value itself may be empty.
    // Both become an absent data field.
    return {.profile = profile(),
            .data = data_.value() ? *data_.value() : std::nullopt,
            .rules = rules_.value() ? std::optional(*rules_.value()) : std::nullopt};
}

void CustomProfilePage::update() {
    if (!watching_)
        return;
    // Loaded once the names and the rules have been seen; never again
    // unloaded, and the inputs as first seen complete are the baseline.
    if (!dataLoaded_ && data_.value() && data_.value()->has_value() && rules_.value() && !rules_.loading()) {
        dataLoaded_ = true;
        // Set a single time, so that closed() can compare the state on leaving with it. While it
        // is absent, closed() re-applies nothing.
        initialInputs_ = inputs();
    }
    emit changed();
}

bool CustomProfilePage::untouched() const {
    return customProfileUntouched(dataLoaded_, lists(),
                                  initialProfile_ ? std::optional(initialProfile_->label()) : std::nullopt);
}

QString CustomProfilePage::title() const {
    if (const std::optional<Profile> now = profile())
        return now->realLabel();
    // Keeps a title on the page once the profile has left the list, for instance after it was
    // deleted.
    return initialProfile_ ? initialProfile_->realLabel() : QString();
}

QString CustomProfilePage::issuesSummary() const {
    return issues_.value() ? issues_.value()->summary(currentAppLocalizations()) : QString();
}

QVariant CustomProfilePage::ruleCount() const {
    const std::optional<qsizetype> count = rules_.value() ? std::optional(rules_.value()->size()) : std::nullopt;
    // Issues that are not known yet count as 0, so the row shows the plain count and no error.
    return countMap(countLine(count, issues_.value() ? issues_.value()->rules().size() : 0));
}

QVariant CustomProfilePage::providerCount() const {
    const std::optional<CustomProfileData> data = data_.value() ? *data_.value() : std::nullopt;
    // Lists that have not arrived are passed as empty ones, so the count may start at 0 and grow
    // as the watches report.
    const ProviderReferences references = providerReferences(groups_.value() ? *groups_.value() : QList<ProxyGroup>(),
                                                             rules_.value() ? *rules_.value() : QList<Rule>(), data);
    return countMap(countLine(references.count, references.missing));
}

QVariant CustomProfilePage::dnsState() const {
    const AppLocalizations &texts = currentAppLocalizations();
    const std::optional<Profile> now = profile();
    // Without a stored profile the DNS row follows default overrides, whereas the NTP and sniffer
    // rows simply read as off.
    const bool on = (now ? now->overrides() : ProfileOverrides()).customDnsEnabled();
    return stateMap(on ? texts.enabled() : texts.disabled(), on, issues_.value() && !issues_.value()->dns().isEmpty());
}

QVariant CustomProfilePage::moreState() const {
    const AppLocalizations &texts = currentAppLocalizations();
    const std::optional<Profile> now = profile();
    const int inEffect = moreSectionsInEffect(now ? now->overrides() : ProfileOverrides(),
                                              usedDialerCount(data_.value() ? *data_.value() : std::nullopt));
    // Dialer and NTP issues alone mark this row; DNS issues belong to the row of dnsState().
    const bool issue = issues_.value() && (!issues_.value()->dialers().isEmpty() || !issues_.value()->ntp().isEmpty());
    return stateMap(inEffect < 1 ? texts.defaultText() : texts.sectionsInEffect(inEffect), inEffect > 0, issue);
}

QVariant CustomProfilePage::dialerState() const {
    const AppLocalizations &texts = currentAppLocalizations();
    const qsizetype count = usedDialerCount(data_.value() ? *data_.value() : std::nullopt);
    // Counts only links whose proxy is named, so a profile that has links may still read as none.
    return stateMap(count < 1 ? texts.none() : texts.proxiesCount(count, compact(count)), count > 0,
                    issues_.value() && !issues_.value()->dialers().isEmpty());
}

QVariant CustomProfilePage::ntpState() const {
    const AppLocalizations &texts = currentAppLocalizations();
    const std::optional<Profile> now = profile();
    const bool on = now && now->overrides().customNtpEnabled();
    return stateMap(on ? texts.enabled() : texts.disabled(), on, issues_.value() && !issues_.value()->ntp().isEmpty());
}

QVariant CustomProfilePage::snifferState() const {
    const AppLocalizations &texts = currentAppLocalizations();
    const std::optional<Profile> now = profile();
    const bool on = now && now->overrides().customSnifferEnabled();
    return stateMap(on ? texts.enabled() : texts.disabled(), on, false);
}

QVariant CustomProfilePage::tunState() const {
    const AppLocalizations &texts = currentAppLocalizations();
    const std::optional<Profile> now = profile();
    // The number of overridden TUN keys is both the text and the switch: 0 keys reads as default,
    // 3 keys as three settings in effect.
    const qsizetype keys = now ? now->overrides().tunOverrideKeys().size() : 0;
    return stateMap(keys < 1 ? texts.defaultText() : texts.settingsCount(keys), keys > 0, false);
}

QVariant CustomProfilePage::requestBack() {
    if (!isNew_)
        return true;
    const std::optional<Profile> now = profile();
    // A name is asked for only when the profile still exists, carries its first label and has been
    // changed. An untouched one may go at once, since afterPop() deletes it.
    if (!now || !initialProfile_ || now->label() != initialProfile_->label() || untouched())
        return true;
    // A second back request while the dialog is open gets the same pending answer, so no second
    // dialog is asked for.
    if (leaving_)
        return QVariant::fromValue<QObject *>(leaving_.data());
    // The answer is a child of the page, and leaving_ is a QPointer that turns null once the
    // object is deleted.
    leaving_ = new navigation::RouteResult(this);
    emit nameRequested(now->label(), true);
    return QVariant::fromValue<QObject *>(leaving_.data());
}

void CustomProfilePage::nameGiven(const QVariant &label) {
    // Another type, such as the null of a cancelled dialog, or an empty text leaves the name as it
    // is.
    if (label.typeId() == QMetaType::QString && !label.toString().isEmpty())
        bind::profiles::rename(profileId_, label.toString());
    // Null when the dialog came from rename(), which makes no pending answer; then only the label
    // changes.
    if (leaving_) {
        leaving_->complete(true);
        leaving_->deleteLater();
    }
}

void CustomProfilePage::afterPop() {
    // The flag is set before the call, so that closed(), which may follow, does not discard the
    // profile again.
    if (!discarded_ && isNew_ && untouched()) {
        discarded_ = true;
        bind::profiles::discard(profileId_);
    }
}

void CustomProfilePage::closed() {
    if (closed_)
        return;
    closed_ = true;
    // Copied out because the lambdas below run later, when the page may already be destroyed; they
    // must not capture this.
    const qint64 id = profileId_;
    if (!discarded_ && isNew_ && untouched()) {
        discarded_ = true;
        // A later event: the way out (a dismissed sheet, a window closed)
        // may still be under way.
        QTimer::singleShot(0, QCoreApplication::instance(), [id] { bind::profiles::discard(id); });
        // A discarded profile must not reach the touch and re-apply below.
        return;
    }
    // Without a baseline there is nothing to compare, so a page closed before its data and rules
    // arrived applies nothing. An edit that was undone again compares equal and applies nothing
    // either.
    if (discarded_ || !initialInputs_ || inputs() == *initialInputs_)
        return;
    // The application object is the context, not the page: with the page as context its
    // destruction would cancel the call.
    QTimer::singleShot(0, QCoreApplication::instance(), [id] {
        bind::profiles::touch(id);
        bind::profiles::autoApply();
    });
}

void CustomProfilePage::rename() {
    if (const std::optional<Profile> now = profile())
        emit nameRequested(now->label(), false);
}

QString CustomProfilePage::nameProblem(const QString &name) const {
    return profileNameProblem(name).value_or(QString());
}

void CustomProfilePage::preview() {
    const std::optional<Profile> now = profile();
    if (!now)
        return;
    auto *made = new ProfilePreview(profileId_, now->realLabel());
    // The object is made without a parent and handed to the QML engine, which may collect it once
    // no script refers to it.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::JavaScriptOwnership);
    emit previewRequested(made);
}

} // namespace veltrin::views
