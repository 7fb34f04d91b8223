#pragma once

// What the rule lists' QML reads: the rule form's page model, the quick
// actions' choice and a rule row's look. Rules travel as opaque values
// (ruleVariant, rule_entries.h); C++ reads a result back with
// ruleFromVariant, the quick actions' list with rulesFromVariant.
//
//   RuleFormPage { id: page; rule: edited; targets: [...] }
//   FormPage { form: page.form; onSaveRequested: { const r = page.submit(); if (r) BaseNavigator.pop(this, r) } }

#include "veltrin/forms/form_model.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace veltrin::forms {
class ValueFieldSource;
}

namespace veltrin::rule_views {

class RuleFormPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The edited rule (a rule value or a map of its fields); null or
    // undefined: adding.
    Q_PROPERTY(QVariant rule READ rule WRITE setRule NOTIFY formChanged)
    // Further target names (the list's groups and proxies) and more
    // (names known elsewhere), offered after the built-in ones.
    Q_PROPERTY(QStringList targets READ targets WRITE setTargets NOTIFY formChanged)
    Q_PROPERTY(QStringList moreTargets READ moreTargets WRITE setMoreTargets NOTIFY formChanged)
    Q_PROPERTY(veltrin::forms::FormModel *form READ form NOTIFY formChanged)
public:
    explicit RuleFormPage(QObject *parent = nullptr);
    ~RuleFormPage() override;

    QVariant rule() const { return rule_; }
    void setRule(const QVariant &rule);
    QStringList targets() const { return targets_; }
    void setTargets(const QStringList &targets);
    QStringList moreTargets() const { return moreTargets_; }
    void setMoreTargets(const QStringList &targets);
    forms::FormModel *form() const { return form_; }

    // The rule to close with (a rule value), or null when a problem
    // keeps the form open (the banner and the marked row then show it).
    Q_INVOKABLE QVariant submit();

signals:
    void formChanged();

private:
    void rebuild();

    QVariant rule_;
    QStringList targets_;
    QStringList moreTargets_;
    forms::ValueFieldSource *source_ = nullptr;
    forms::FormModel *form_ = nullptr;
};

// The quick actions sheet's choice: the presets in order (value, label,
// glyph, rule lines), the chosen ones, and the rules they add.
class RulePresetChoice : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList presets READ presets CONSTANT)
    Q_PROPERTY(QList<int> chosen READ chosen NOTIFY chosenChanged)
public:
    explicit RulePresetChoice(QObject *parent = nullptr) : QObject(parent) {}
    QVariantList presets() const;
    QList<int> chosen() const;

    Q_INVOKABLE void toggle(int preset);
    // The rules of the chosen presets in preset order, each with a new id
    // (rulesVariant).
    Q_INVOKABLE QVariant rules() const;

signals:
    void chosenChanged();

private:
    QSet<int> chosen_;
};

// A rule row's look: what the row shows of its rule and whether the rule
// is valid.
class RuleLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // A rule value or a map of its fields.
    Q_PROPERTY(QVariant rule READ rule WRITE setRule NOTIFY changed)
    // The list's issue for the rule: null or undefined when the list has
    // no issue function, else its answer (a text, empty for none).
    Q_PROPERTY(QVariant issue READ issue WRITE setIssue NOTIFY changed)
    Q_PROPERTY(bool matchTargetAllowed READ matchTargetAllowed WRITE setMatchTargetAllowed NOTIFY changed)
    Q_PROPERTY(QStringList knownTargets READ knownTargets WRITE setKnownTargets NOTIFY changed)
    Q_PROPERTY(QString identifier READ identifier NOTIFY changed)
    Q_PROPERTY(QString payload READ payload NOTIFY changed)
    Q_PROPERTY(QString target READ target NOTIFY changed)
    Q_PROPERTY(int tone READ tone NOTIFY changed)
    Q_PROPERTY(bool invalid READ invalid NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
public:
    enum Tone { Success, Warning, Tertiary, Error };
    Q_ENUM(Tone)
    explicit RuleLook(QObject *parent = nullptr);

    QVariant rule() const { return rule_; }
    void setRule(const QVariant &rule);
    QVariant issue() const { return issue_; }
    void setIssue(const QVariant &issue);
    bool matchTargetAllowed() const { return matchTargetAllowed_; }
    void setMatchTargetAllowed(bool allowed);
    QStringList knownTargets() const { return knownTargets_; }
    void setKnownTargets(const QStringList &targets);
    QString identifier() const { return identifier_; }
    QString payload() const { return payload_; }
    QString target() const { return target_; }
    int tone() const { return tone_; }
    bool invalid() const { return invalid_; }
    QString message() const { return message_; }

signals:
    void changed();

private:
    void update();

    QVariant rule_;
    QVariant issue_;
    bool matchTargetAllowed_ = false;
    QStringList knownTargets_;
    QString identifier_;
    QString payload_;
    QString target_;
    int tone_ = Tertiary;
    bool invalid_ = false;
    QString message_;
};

} // namespace veltrin::rule_views
