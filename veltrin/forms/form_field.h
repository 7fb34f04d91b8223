#pragma once

// One form as a table: every editing form (settings pages, override
// editors, the custom-profile editors) is a list of field descriptions
// drawn by one list (FormList.qml) over one model (form_model.h). A field
// is a line in a table, never a hand-made row:
//
//   {.key = "appSetting.autoLaunch", .kind = FieldKind::Toggle, .labelKey = "autoLaunch",
//    .section = "startupAndBackground", .managedKey = "app.autoLaunch"}
//
// The key names the value in the form's source (field_source.h); what it
// means (a cell and a field path, a proxy's field) is the source's
// business.

#include "veltrin/forms/field_source.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace veltrin::forms {

enum class FieldKind {
    Toggle,  // a switch; on is `onValue`, off `offValue`
    Options, // one of the choices, from a popup menu
    Number,  // a whole number typed in place
    Text,    // a text typed in place or in a dialog
    Secret,  // a text never shown: a mask, a hidden field with a show control
    List,    // a list of texts, edited on a page of its own
    Map,     // a map of texts, edited on a page of its own
    Picker,  // a value picked on a page or sheet of its own
    Action,  // a tap runs the field's action; no value
};

// What a text field admits while the user types.
enum class InputPolicy { Any, Digits };

struct FieldChoice {
    QVariant value;
    QString labelKey; // a catalogue key, or
    QString label;    // a text the same in every language
};

// What a field's check, predicate or text sees of the whole form: the
// current value of any field and whether a field is locked.
class FormView {
public:
    virtual ~FormView() = default;
    virtual QVariant valueOf(const QString &key) const = 0;
    virtual bool lockedOf(const QString &key) const = 0;
};

struct FieldSpec {
    QString key;
    FieldKind kind = FieldKind::Toggle;
    QString labelKey;       // the title's catalogue key, or
    QString label;          // a title the same in every language ("IPv6")
    QString descriptionKey; // an optional second line
    QString section;        // the section's title key; rows of one section stand together
    QString hintKey;        // an in-place field's hint while empty, or
    QString hint;           // a hint the same in every language (a pattern)

    // Options: fixed choices, or choices that depend on the form.
    QList<FieldChoice> choices;
    std::function<QList<FieldChoice>(const FormView &)> choicesOf;

    // Toggle values, and when the switch shows on (the value equals
    // `onValue` without a function).
    QVariant onValue = true;
    QVariant offValue = false;
    std::function<bool(const QVariant &)> isOn;

    // Number range (none while maximum <= minimum), text limit and what
    // may be typed.
    double minimum = 0;
    double maximum = 0;
    int maxLength = 0;
    InputPolicy input = InputPolicy::Any;
    // Typed in place on the row (a form page) rather than in a dialog.
    bool inPlace = false;

    // What a dialog's reset action answers (none: no reset action).
    QVariant resetValue;
    // The value as stored from what the user gave (a text trimmed); the
    // check sees it.
    std::function<QVariant(const QVariant &)> normalise;
    // The field's check: a message when the value is refused.
    std::function<std::optional<QString>(const QVariant &value, const FormView &)> validate;
    // Shown while this holds; always without one.
    std::function<bool(const FormView &)> shown;
    // The subtitle; the value as text without one (a secret shows a mask).
    std::function<QString(const QVariant &value)> valueText;

    // What a new value writes (a switch that also stores generated
    // values in the same update); the field alone without one.
    std::function<QList<FieldWrite>(const QVariant &value, const FormView &)> writes;

    // The dotted key a provider may manage; a managed, not taken over
    // field is locked. None given: the source's for the field (the key
    // table's for a settings field).
    QString managedKey;
    // An action or picker row that opens a page (drawn with the chevron).
    bool opens = false;
    // Rows a list form lets the user remove.
    bool removable = false;
    // Drawn in the error colour (a destructive action).
    bool destructive = false;
};

struct FormSchema {
    QList<FieldSpec> fields;
    // A section's footer (empty: none), given the section's title key.
    std::function<QString(const QString &section, const FormView &)> footer;
    // Checks from the first render (a form whose stored values may already
    // be wrong); otherwise from the first submit on.
    bool checksAtOnce = false;
    // Sections are titles already in the current language (the override
    // screens' sections, some shown as written in every language), not
    // message keys.
    bool sectionTitles = false;
};

} // namespace veltrin::forms
