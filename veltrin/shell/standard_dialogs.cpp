/*
 * Validates dialog entries and groups batch failures in free functions, with a QML singleton that
 * converts strings and variant maps to their types and back. An empty error string means the entry
 * is accepted.
 */
#include "veltrin/shell/standard_dialogs.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/l10n/app_localizations.h"

#include <QVariantMap>

namespace veltrin::shell {

QString entryError(EntryKind kind, const QString &text, const QString &label) {
    const AppLocalizations &texts = currentAppLocalizations();
    switch (kind) {
    case EntryKind::url:
        // Tested without trimming, so "" gets the empty message while "  " goes on to the URL
        // check.
        if (text.isEmpty())
            return texts.emptyTip(texts.value());
        // A field of spaces is no address either: the URL message.
        return isUrl(text) ? QString() : texts.urlTip(texts.value());
    case EntryKind::secretKey:
        return text.trimmed().isEmpty() ? texts.emptyTip(texts.ageSecretKey()) : QString();
    case EntryKind::required:
        return text.trimmed().isEmpty() ? texts.emptyTip(label) : QString();
    }
    return {};
}

QList<FailureGroup> groupFailures(const QList<FailureLine> &failures) {
    QList<FailureGroup> groups;
    for (const FailureLine &line : failures) {
        // A linear search keeps the groups in order of first occurrence: failures a:X, b:Y, c:X
        // give X with [a, c], then Y with [b].
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&line](const FailureGroup &group) { return group.message == line.message; });
        if (it == groups.end())
            groups.append(FailureGroup{line.message, {line.label}});
        else
            it->labels.append(line.label);
    }
    return groups;
}

QString StandardDialogs::entryError(const QString &kind, const QString &text, const QString &label) const {
    if (kind == QLatin1String("url"))
        return shell::entryError(EntryKind::url, text);
    if (kind == QLatin1String("secretKey"))
        return shell::entryError(EntryKind::secretKey, text);
    // Any other kind is treated as required, so a misspelt one still refuses blank text and uses
    // `label`.
    return shell::entryError(EntryKind::required, text, label);
}

QVariantList StandardDialogs::failureGroups(const QVariantList &failures) const {
    QList<FailureLine> lines;
    lines.reserve(failures.size());
    for (const QVariant &entry : failures) {
        const QVariantMap map = entry.toMap();
        // A missing key yields an empty string, so entries without a message share one group.
        lines.append({map.value(QStringLiteral("label")).toString(), map.value(QStringLiteral("message")).toString()});
    }
    QVariantList groups;
    for (const FailureGroup &group : groupFailures(lines))
        groups.append(
            QVariantMap{{QStringLiteral("message"), group.message}, {QStringLiteral("labels"), group.labels}});
    return groups;
}

} // namespace veltrin::shell
