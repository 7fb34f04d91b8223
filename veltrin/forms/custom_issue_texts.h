#pragma once

// A custom profile's issues as the forms' QML reads them: a list of issues
// crosses as an opaque value (a QList<CustomIssue> in a QVariant) and the
// pieces (the issue button, the banners) ask for its joined message.

#include "veltrin/profiles/custom_issue.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace veltrin::forms {

// The issues a value holds: a list of issues; none for anything else.
QList<CustomIssue> issuesOf(const QVariant &value);

class CustomIssueTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // The joined message in the current language: one issue's alone,
    // several as bulleted lines, empty for none.
    Q_INVOKABLE static QString message(const QVariant &issues);
    Q_INVOKABLE static int count(const QVariant &issues);
};

} // namespace veltrin::forms
