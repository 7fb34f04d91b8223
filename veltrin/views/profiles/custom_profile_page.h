#pragma once

// The custom profile editor's model over one custom profile: the title,
// the overview (problems, the rule count, the external resources, the DNS
// state and the "More" sections), and the life of the profile it edits: a
// new profile left untouched is deleted again, a new one changed but still
// carrying its first label is offered a name before leaving, and leaving
// after a change of what the profile is built from re-applies the current
// profile.

#include "veltrin/bind/watch.h"
#include "veltrin/views/profiles/custom_profile_rules.h"
#include "veltrin/views/profiles/profile_documents.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace veltrin::navigation {
class RouteResult;
}

namespace veltrin::views {

class CustomProfilePage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profiles page for a custom profile")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool dataLoaded READ dataLoaded NOTIFY changed)
    // "{0} items have problems, ..." or empty.
    Q_PROPERTY(QString issuesSummary READ issuesSummary NOTIFY changed)
    // The overview's rows: { text, error } of the rule and provider counts.
    Q_PROPERTY(QVariant ruleCount READ ruleCount NOTIFY changed)
    Q_PROPERTY(QVariant providerCount READ providerCount NOTIFY changed)
    // The sections' states: { text, enabled, issue }.
    Q_PROPERTY(QVariant dnsState READ dnsState NOTIFY changed)
    Q_PROPERTY(QVariant moreState READ moreState NOTIFY changed)
    Q_PROPERTY(QVariant dialerState READ dialerState NOTIFY changed)
    Q_PROPERTY(QVariant ntpState READ ntpState NOTIFY changed)
    Q_PROPERTY(QVariant snifferState READ snifferState NOTIFY changed)
    Q_PROPERTY(QVariant tunState READ tunState NOTIFY changed)
    // The profile's id as text (a QML number cannot hold it).
    Q_PROPERTY(QString profileKey READ profileKey CONSTANT)
public:
    CustomProfilePage(qint64 profileId, bool isNew, QObject *parent = nullptr);
    ~CustomProfilePage() override;

    QString title() const;
    bool dataLoaded() const { return dataLoaded_; }
    QString issuesSummary() const;
    QVariant ruleCount() const;
    QVariant providerCount() const;
    QVariant dnsState() const;
    QVariant moreState() const;
    QVariant dialerState() const;
    QVariant ntpState() const;
    QVariant snifferState() const;
    QVariant tunState() const;
    QString profileKey() const { return QString::number(profileId_); }
    qint64 profileId() const { return profileId_; }
    bool isNew() const { return isNew_; }

    // Back navigation: true, or an answer that allows the pop once the
    // name dialog (nameRequested) has closed.
    Q_INVOKABLE QVariant requestBack();
    // The name dialog closed: a text renames the profile; the pop goes on
    // whatever the answer.
    Q_INVOKABLE void nameGiven(const QVariant &label);
    // After the page popped by back navigation: an untouched new profile
    // is deleted.
    Q_INVOKABLE void afterPop();
    // The page has gone (by any way): an untouched new profile is deleted
    // in a later event; else, when what it builds from changed while the
    // page was open, the profile is touched and the current profile
    // applied again after this event.
    Q_INVOKABLE void closed();
    // The bar's "Rename" (the name not preselected) and "Runtime config".
    Q_INVOKABLE void rename();
    // The name rule's message ("" when the name is valid).
    Q_INVOKABLE QString nameProblem(const QString &name) const;
    Q_INVOKABLE void preview();
    // Whether leaving now would delete the profile.
    bool untouched() const;

signals:
    void changed();
    // The rename dialog over that label; `selectAll` when leaving asks.
    void nameRequested(const QString &label, bool selectAll);
    void previewRequested(veltrin::views::ProfilePreview *preview);

private:
    std::optional<Profile> profile() const;
    CustomProfileLists lists() const;
    CustomProfileInputs inputs() const;
    void update();

    qint64 profileId_;
    bool isNew_;
    std::optional<Profile> initialProfile_;
    bool dataLoaded_ = false;
    std::optional<CustomProfileInputs> initialInputs_;
    bool discarded_ = false;
    bool closed_ = false;
    bool watching_ = false;
    QPointer<navigation::RouteResult> leaving_;
    // Made last: a watch tells its first value while it is made.
    bind::Watch<QList<Profile>> profiles_;
    bind::Watch<std::optional<CustomProfileData>> data_;
    bind::Watch<QList<Rule>> rules_;
    bind::Watch<QList<ProxyGroup>> groups_;
    bind::Watch<CustomProfileIssues> issues_;
};

} // namespace veltrin::views
