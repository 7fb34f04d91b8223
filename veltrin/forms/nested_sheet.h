#pragma once

// A sheet of pages around one edited value (NestedFormSheet.qml): the value
// lives in a draft form (form_model.h), whose origin is read once when the
// sheet opens, and every way of leaving the sheet goes through the guard
// here. Going back from the root page or dismissing the sheet with a
// change asks whether to save; dismissing it from a sub-page with no
// change asks whether to leave; a second request while one is asking is
// dropped.
//
//   NestedFormSheet { form: page.form; page: Component { MapEditView { … } } }
//   FormSheets.bindSave(editorPage, () => editorPage.save())

#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin::forms {

class NestedSheetGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // What a request to leave asks for next.
    enum Step {
        Ignore,   // a request is already being handled
        AskLeave, // "Are you sure you want to exit the current window?"
        AskSave,  // "Save the changes?"
        Close,    // close at once
    };
    Q_ENUM(Step)

    using QObject::QObject;
    bool busy() const { return busy_; }

    // A request to leave (from a sub-page when the sheet is dismissed while
    // a pushed page shows); anything but Ignore marks the guard busy until
    // `finish`.
    Q_INVOKABLE int begin(bool fromSubPage, bool changed);
    // After "Confirm" to the leave question: the exit's own step.
    Q_INVOKABLE static int exitStep(bool changed) { return changed ? AskSave : Close; }
    Q_INVOKABLE void finish();

signals:
    void busyChanged();

private:
    bool busy_ = false;
};

class FormSheets : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // Makes `save` the save of the nearest nested form sheet above
    // `context` (what "Confirm" to the save question runs); nothing when
    // there is none. True when bound.
    Q_INVOKABLE static bool bindSave(QQuickItem *context, const QJSValue &save);
    // The nearest nested form sheet above `context`, or null.
    Q_INVOKABLE static QQuickItem *sheetOf(QQuickItem *context);
};

} // namespace veltrin::forms
