#pragma once

// The named URL form for QML: the two rows (name, URL) as a draft form
// over the form's own values, checked as the kit checks (nothing before the
// first submit, the name's problem before the URL's), and the batch box.
//
//   NamedUrlFormPage { id: entry; title: "…"; batchAllowed: true; existing: [...] }
//   FormPage { form: entry.form; errorText: entry.error; onSaveRequested: { const r = entry.submit(); … } }

#include "veltrin/forms/form_model.h"
#include "veltrin/forms/named_url_form.h"

#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::forms {

class ValueFieldSource;

class NamedUrlFormPage : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // Set before the form completes.
    Q_PROPERTY(QString initialLabel MEMBER initialLabel_)
    Q_PROPERTY(QString initialUrl MEMBER initialUrl_)
    Q_PROPERTY(bool batchAllowed MEMBER batchAllowed_)
    Q_PROPERTY(QStringList existing MEMBER existing_)
    // The rule providers' URL check in place of the form's own.
    Q_PROPERTY(bool remoteOnly MEMBER remoteOnly_)
    // Names taken already: a label equal to one is refused ("Name already
    // exists"); an empty label passes. Used when no label check is set.
    Q_PROPERTY(QStringList reservedLabels MEMBER reservedLabels_)
    Q_PROPERTY(veltrin::forms::FormModel *form READ form CONSTANT)
    Q_PROPERTY(bool batch READ batch NOTIFY stateChanged)
    Q_PROPERTY(QString batchText READ batchText WRITE setBatchText NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool parsed READ parsed NOTIFY stateChanged)
    Q_PROPERTY(int toAdd READ toAdd NOTIFY stateChanged)
    Q_PROPERTY(int skipped READ skipped NOTIFY stateChanged)
public:
    explicit NamedUrlFormPage(QObject *parent = nullptr);
    ~NamedUrlFormPage() override;

    FormModel *form() const { return form_; }
    bool batch() const;
    QString batchText() const;
    void setBatchText(const QString &text);
    QString error() const;
    bool parsed() const;
    int toAdd() const;
    int skipped() const;
    // A label check of the caller's own (C++).
    void setLabelCheck(TextCheck check) { labelCheck_ = std::move(check); }

    Q_INVOKABLE void toggleBatch();
    // The named URLs to close with ({label, url} maps), or null while the
    // form stays open.
    Q_INVOKABLE QVariant submit();

    void classBegin() override {}
    void componentComplete() override;

signals:
    void stateChanged();

private:
    NamedUrlFormLogic &logic();
    const NamedUrlFormLogic &logic() const;

    QString initialLabel_;
    QString initialUrl_;
    bool batchAllowed_ = false;
    QStringList existing_;
    bool remoteOnly_ = false;
    QStringList reservedLabels_;
    TextCheck labelCheck_;
    ValueFieldSource *source_;
    FormModel *form_;
    std::unique_ptr<NamedUrlFormLogic> logic_;
};

} // namespace veltrin::forms
