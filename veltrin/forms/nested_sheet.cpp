/*
 * Decides what a request to leave a sheet asks next, letting one request through at a time, and
 * finds the sheet around an item to hand it a save function.
 */
#include "veltrin/forms/nested_sheet.h"

#include <QQmlProperty>

namespace veltrin::forms {

int NestedSheetGuard::begin(bool fromSubPage, bool changed) {
    if (busy_)
        return Ignore;
    busy_ = true;
    emit busyChanged();
    // With a change the save question asks instead of the leave question.
    if (fromSubPage && !changed)
        return AskLeave;
    // Close leaves the guard busy too, so finish is needed before another request gets an answer.
    return exitStep(changed);
}

void NestedSheetGuard::finish() {
    if (!busy_)
        return;
    busy_ = false;
    emit busyChanged();
}

QQuickItem *FormSheets::sheetOf(QQuickItem *context) {
    // The search starts at the context itself, so a sheet passed in finds itself.
    for (QQuickItem *at = context; at; at = at->parentItem())
        if (at->property("nestedFormSheet").toBool())
            return at;
    return nullptr;
}

bool FormSheets::bindSave(QQuickItem *context, const QJSValue &save) {
    QQuickItem *sheet = sheetOf(context);
    if (!sheet || !save.isCallable())
        return false;
    return QQmlProperty::write(sheet, QStringLiteral("save"), QVariant::fromValue(save));
}

} // namespace veltrin::forms
