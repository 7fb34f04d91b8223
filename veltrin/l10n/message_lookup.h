#pragma once

#include "veltrin/l10n/catalogue_table.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

namespace veltrin::l10n {

// The catalogue of one locale: its name and its map from message key to
// entry (a fixed text or a message function), in the catalogue's order.
// Made at its first use and never changed or freed afterwards.
class MessageLookup {
public:
    explicit MessageLookup(const CatalogueTable &table);

    QString localeName() const { return localeName_; }
    int size() const { return table_.size; }
    QStringList keys() const;
    const CatalogueEntry *find(QStringView key) const;
    const CatalogueEntry &at(int index) const { return table_.entries[index]; }
    // The entry's text with the arguments; nothing when the key is absent.
    std::optional<QString> call(QStringView key, const QVariantList &args, const QString &pluralLocale) const;

private:
    CatalogueTable table_;
    QString localeName_;
    QHash<QStringView, int> index_;
};

// The catalogue of exactly this name ("en", "es", "fr", "ja", "ko", "ru",
// "zh_CN", compared in that order, case-sensitively), made on first use and
// shared afterwards; nothing for any other name or a catalogue the program
// does not carry.
const MessageLookup *findExact(const QString &name);
bool messagesExistFor(const QString &name);
const MessageLookup *findGeneratedMessagesFor(const QString &name);
// Whether a loader exists for this catalogue name.
bool isKnownCatalogueName(const QString &name);

// Installs the catalogue matching the name; true when one was found.
bool initializeMessages(const QString &name);

// The name every lookup uses: the last load's name, "en_US" before any.
QString defaultLocaleName();
void setDefaultLocaleName(const QString &name);

// The English table the accessors carry as their own texts.
const CatalogueTable &englishTable();
// Index of a key in the English table, or -1.
int englishIndexOf(QStringView key);

// Looks up the key of English entry `index` in the current catalogue and
// falls back to the English entry; arguments in the function's order.
QString lookupMessage(int index, const QVariantList &args = {});

// Fills a template: {0}, {1}, ... by the arguments' text forms, {plural} by
// the chosen form (filled the same way), "{{" and "}}" by single braces.
QString formatEntry(const CatalogueEntry &entry, const QVariantList &args, const QString &pluralLocale);

// Text form of an argument: integers in plain digits without grouping,
// numbers without a fractional part as integers, texts as they are.
QString argumentText(const QVariant &value);

// Tells listeners that a load completed (the QML facade re-reads its texts).
class LocaleNotifier : public QObject {
    Q_OBJECT
signals:
    void localeLoaded(const QString &name);
};
LocaleNotifier &localeNotifier();

namespace testing {
// Back to the state at process start: no default locale, the placeholder
// lookup, no current localisation object. Tests only.
void resetLookupState();
bool lookupIsPlaceholder();
int registrySize();
// Puts a table in place of the generated catalogue of its locale (or adds a
// locale the program does not carry yet); removed again by
// removeCatalogueTables. Tests only.
void installCatalogueTable(const CatalogueTable &table);
void removeCatalogueTables();
} // namespace testing

} // namespace veltrin::l10n
