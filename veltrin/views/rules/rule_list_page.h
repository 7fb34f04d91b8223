#pragma once

// The added rules page's model: a stored rule list on the list editor
// page, either the global added rules (no profile) or one profile's own.
// Every change is written at once through the list (a new rule and the
// quick actions' rules go first; a move writes only the moved rule).
//
//   RuleListPage { profileId: null }           // the global rules
//   RuleListPage { profileId: extend.profileId }

#include "veltrin/bind/watch.h"
#include "veltrin/config/rule.h"
#include "veltrin/forms/list_editor.h"

#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace veltrin::rule_views {

class RuleListPage : public forms::ListEditorModel, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The owning profile's id (a number or its decimal text); null: the
    // global rules. Read once, when the page is made.
    Q_PROPERTY(QVariant profileId READ profileId WRITE setProfileId NOTIFY profileIdChanged)
public:
    explicit RuleListPage(QObject *parent = nullptr);
    ~RuleListPage() override;

    QVariant profileId() const { return owner_ ? QVariant(QString::number(*owner_)) : QVariant(); }
    void setProfileId(const QVariant &id);

    // A rule value from the rule form; nothing for anything else.
    Q_INVOKABLE void put(const QVariant &rule);
    // The quick actions' rules (rulesVariant).
    Q_INVOKABLE void putAll(const QVariant &rules);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void profileIdChanged();

protected:
    void remove(const QStringList &keys) override;
    void moveItem(int from, int to) override;

private:
    void show(const QList<Rule> &rules);

    std::optional<qint64> owner_;
    bool complete_ = false;
    // Last: it tells the list it has while it is made.
    std::unique_ptr<bind::Watch<QList<Rule>>> rules_;
};

} // namespace veltrin::rule_views
