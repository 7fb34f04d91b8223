/*
 * Derives labels from download URLs and checks a typed script address.
 */
#include "veltrin/profiles/resource_labels.h"

#include "veltrin/common/text_ext.h"
#include "veltrin/l10n/app_localizations.h"

#include <QUrl>

namespace veltrin {

QStringList labelsForUrls(const QStringList &urls, QStringList reserved, const QString &fallback) {
    QStringList labels;
    for (const QString &url : urls) {
        const QString label = uniqueLabelFor(fileStem(urlFileName(url)), fallback,
                                             [&](const QString &candidate) { return reserved.contains(candidate); });
        // `reserved` is this function's own copy and the lambda reads it by reference, so the next
        // URL with the same file name sees this label as taken.
        reserved.append(label);
        labels.append(label);
    }
    return labels;
}

std::optional<QString> scriptUrlProblem(const QString &text) {
    const AppLocalizations &texts = currentAppLocalizations();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return texts.emptyTip(texts.value());
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        return texts.urlTip(texts.value());
    return std::nullopt;
}

} // namespace veltrin
