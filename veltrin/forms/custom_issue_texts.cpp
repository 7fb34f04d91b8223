/*
 * Unpacks the list of issues from a QVariant for QML and gives their joined text or number; a
 * value of another type counts as no issues.
 */
#include "veltrin/forms/custom_issue_texts.h"

namespace veltrin::forms {

QList<CustomIssue> issuesOf(const QVariant &value) {
    if (value.metaType() == QMetaType::fromType<QList<CustomIssue>>())
        return value.value<QList<CustomIssue>>();
    return {};
}

QString CustomIssueTexts::message(const QVariant &issues) { return issuesText(issuesOf(issues)); }

int CustomIssueTexts::count(const QVariant &issues) { return int(issuesOf(issues).size()); }

} // namespace veltrin::forms
