/*
 * Answers text requests by key: the key and the argument count are checked against the English
 * table, then lookupMessage supplies the text for the current locale. A completed load, heard
 * through localeNotifier, makes bindings ask again.
 */
#include "veltrin/l10n/localizations_object.h"

#include "veltrin/common/logger.h"
#include "veltrin/l10n/message_lookup.h"

namespace veltrin::l10n {

LocalizationsObject::LocalizationsObject(QObject *parent) : QObject(parent) {
    connect(&localeNotifier(), &LocaleNotifier::localeLoaded, this, [this] {
        // Raised before the signal, so a binding that re-reads the revision in response sees a new
        // number.
        ++revision_;
        emit localeChanged();
    });
}

QString LocalizationsObject::text(const QString &key, const QVariantList &args) const {
    const int index = englishIndexOf(key);
    if (index < 0) {
        commonPrint().log(QStringLiteral("Unknown message key ") + key, LogLevel::warning);
        return key;
    }
    // The index is valid for englishTable only because the negative case has returned;
    // lookupMessage does not check it either.
    const int expected = englishTable().entries[index].argCount;
    if (args.size() != expected) {
        commonPrint().log(QStringLiteral("Message ") + key + QStringLiteral(" takes ") + QString::number(expected) +
                              QStringLiteral(" argument(s), got ") + QString::number(args.size()),
                          LogLevel::warning);
        return key;
    }
    return lookupMessage(index, args);
}

bool LocalizationsObject::hasKey(const QString &key) const { return englishIndexOf(key) >= 0; }

int LocalizationsObject::argumentCount(const QString &key) const {
    const int index = englishIndexOf(key);
    return index < 0 ? -1 : englishTable().entries[index].argCount;
}

QString LocalizationsObject::localeName() const { return defaultLocaleName(); }

} // namespace veltrin::l10n
