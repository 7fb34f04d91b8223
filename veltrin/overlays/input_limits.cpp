/*
 * Turns the formatter maps that QML passes in into typed formatters, adds the length cap behind
 * them and runs the resulting list over one edit.
 */
#include "veltrin/overlays/input_limits.h"

#include <QVariantMap>

namespace veltrin::overlays {

std::optional<QList<TextInputFormatter>> limitedFormatters(const std::optional<QList<TextInputFormatter>> &formatters,
                                                           std::optional<int> maxLength) {
    if (!maxLength) {
        return formatters;
    }
    QList<TextInputFormatter> result = formatters.value_or(QList<TextInputFormatter>{});
    // The cap goes last, so characters stripped by the earlier formatters need not use up the
    // length.
    result.append(TextInputFormatter::lengthLimit(*maxLength));
    return result;
}

std::optional<TextInputFormatter> formatterOf(const QVariant &value) {
    const QVariantMap map = value.toMap();
    const QString kind = map.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("digitsOnly")) {
        return TextInputFormatter::digitsOnly();
    }
    if (kind == QLatin1String("removeText")) {
        return TextInputFormatter::removeText(map.value(QStringLiteral("text")).toString());
    }
    if (kind == QLatin1String("lengthLimit")) {
        // A missing or non-numeric maxLength converts to 0 and a negative one is raised to 0, so
        // either gives a limit of zero characters.
        return TextInputFormatter::lengthLimit(std::max(0, map.value(QStringLiteral("maxLength")).toInt()));
    }
    return std::nullopt;
}

QString InputLimits::format(const QVariantList &formatters, int maxLength, const QString &oldText,
                            const QString &newText) const {
    QList<TextInputFormatter> given;
    for (const QVariant &value : formatters) {
        // A map of unknown kind is skipped and the other formatters still apply.
        if (const std::optional<TextInputFormatter> f = formatterOf(value)) {
            given.append(*f);
        }
    }
    const std::optional<QList<TextInputFormatter>> all =
        limitedFormatters(given, maxLength >= 0 ? std::optional<int>(maxLength) : std::nullopt);
    return applyFormatters(all.value_or(QList<TextInputFormatter>{}), oldText, newText);
}

} // namespace veltrin::overlays
