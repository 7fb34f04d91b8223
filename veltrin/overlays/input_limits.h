#pragma once

// What the one-field dialogs and secret fields accept while the user
// types: the form's input limits and formatters, for QML (singleton
// `InputLimits`). A formatter is given to QML as a small map (`{ kind:
// "digitsOnly" }`, `{ kind: "removeText", text: "," }`, `{ kind:
// "lengthLimit", maxLength: 64 }`); a field runs the formatters it was
// given and then the length cap of its `maxLength` over every edit.

#include "veltrin/common/input_parse.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqml.h>
#include <optional>

namespace veltrin::overlays {

// The given formatters followed by one length limit of `maxLength`; the
// formatters unchanged (none stays none) without a maximum.
std::optional<QList<TextInputFormatter>> limitedFormatters(const std::optional<QList<TextInputFormatter>> &formatters,
                                                           std::optional<int> maxLength);
// A formatter from its QML map; none for an unknown kind.
std::optional<TextInputFormatter> formatterOf(const QVariant &value);

class InputLimits : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int name READ name CONSTANT)
    Q_PROPERTY(int shortText READ shortText CONSTANT)
    Q_PROPERTY(int search READ search CONSTANT)
    Q_PROPERTY(int password READ password CONSTANT)
    Q_PROPERTY(int content READ content CONSTANT)
    Q_PROPERTY(int url READ url CONSTANT)
    Q_PROPERTY(int digits READ digits CONSTANT)
    Q_PROPERTY(int updateHours READ updateHours CONSTANT)
public:
    using QObject::QObject;
    static int name() { return TextInputLimits::name; }
    static int shortText() { return TextInputLimits::shortText; }
    static int search() { return TextInputLimits::search; }
    static int password() { return TextInputLimits::password; }
    static int content() { return TextInputLimits::content; }
    static int url() { return TextInputLimits::url; }
    static int digits() { return TextInputLimits::digits; }
    static int updateHours() { return TextInputLimits::updateHours; }

    // The text after an edit from `oldText` to `newText` through
    // `formatters` and, for `maxLength` >= 0, a length limit.
    Q_INVOKABLE QString format(const QVariantList &formatters, int maxLength, const QString &oldText,
                               const QString &newText) const;
};

} // namespace veltrin::overlays
