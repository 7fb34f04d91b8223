/*
 * Turns an English entry index and arguments into text for the current locale. initializeMessages
 * matches a name and registers its catalogue, setDefaultLocaleName selects the locale, and
 * lookupMessage then finds the entry, falls back to English and has formatEntry fill the template.
 * Catalogues are built on demand by findExact from the tables that tableFor finds. Lookup state,
 * made catalogues and test tables have a mutex each; where two are needed together, the one for
 * made catalogues is taken before the one for test tables.
 */
#include "veltrin/l10n/message_lookup.h"

#include "veltrin/l10n/locale_names.h"
#include "veltrin/l10n/plural_rules.h"

#include <QLocale>
#include <cmath>
#include <mutex>
#include <vector>

namespace veltrin::l10n {

namespace {

// Process-wide lookup state. Loads and lookups normally run on the event
// loop; the lock keeps a lookup from a worker thread (a label in a log line,
// say) from racing a load.
struct LookupState {
    std::mutex mutex;
    std::optional<QString> defaultLocale;
    // Until the first installation every lookup answers the accessor's own
    // English text.
    bool placeholder = true;
    // Holds borrowed pointers: the catalogues are made in findExact and never deleted, so an entry
    // cannot dangle.
    QHash<QString, const MessageLookup *> registry;
    // The locale name last matched by lookupMessage. The catalogue beside it may be null, which
    // records that nothing matched, so both must be cleared when the registry gains a name.
    std::optional<QString> cachedName;
    const MessageLookup *cachedCatalogue = nullptr;
};

LookupState &state() {
    static LookupState instance;
    return instance;
}

// Tables that tests put in place of (or beside) the generated ones.
std::mutex testTablesMutex;
QList<CatalogueTable> testTables;

const CatalogueTable *tableFor(QStringView name) {
    {
        // Test tables are searched first, so an installed one hides the generated table of the
        // same name.
        std::lock_guard lock(testTablesMutex);
        for (const CatalogueTable &table : std::as_const(testTables)) {
            if (table.localeName == name)
                return &table;
        }
    }
    for (const CatalogueTable &table : catalogueTables()) {
        if (table.localeName == name)
            return &table;
    }
    return nullptr;
}

QString rawString(QStringView view) {
    // The tables are constant data for the whole run: no copy needed.
    return QString::fromRawData(reinterpret_cast<const QChar *>(view.utf16()), view.size());
}

// Fills the template in one pass and never rescans inserted text, so an argument that contains
// "{1}" appears literally. For example "{{{0}}}" with the argument 5 gives "{" from the first
// pair, then "5", then "}" from the last pair: "{5}".
void appendTemplate(QString &out, QStringView text, const QVariantList &args, const QString *pluralText) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const QChar c = text[i];
        if (c == u'{') {
            if (i + 1 < n && text[i + 1] == u'{') {
                out += u'{';
                i += 2;
                continue;
            }
            const qsizetype end = text.indexOf(u'}', i + 1);
            // Without a closing brace the rest is copied unchanged, and the loop must end because
            // there is no position to continue from.
            if (end < 0) {
                out += text.mid(i);
                break;
            }
            const QStringView name = text.mid(i + 1, end - i - 1);
            bool isIndex = false;
            const int index = name.toInt(&isIndex);
            if (isIndex && index >= 0) {
                // An index past the arguments inserts nothing and its marker disappears, whereas
                // an unknown name is copied with its braces. "{plural}" is also copied when
                // pluralText is null, as it is while a plural form is being filled, so a form
                // cannot insert itself.
                if (index < args.size())
                    out += argumentText(args[index]);
            } else if (name == u"plural" && pluralText) {
                out += *pluralText;
            } else {
                out += text.mid(i, end - i + 1);
            }
            i = end + 1;
        } else if (c == u'}' && i + 1 < n && text[i + 1] == u'}') {
            out += u'}';
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
}

} // namespace

MessageLookup::MessageLookup(const CatalogueTable &table) : table_(table), localeName_(table.localeName.toString()) {
    // The hash keys are views of the table's text, not copies, so that text must outlive this
    // object. If a key occurs twice, the later entry wins.
    index_.reserve(table.size);
    for (int i = 0; i < table.size; ++i)
        index_.insert(table.entries[i].key, i);
}

QStringList MessageLookup::keys() const {
    QStringList out;
    out.reserve(table_.size);
    for (int i = 0; i < table_.size; ++i)
        out.append(table_.entries[i].key.toString());
    return out;
}

const CatalogueEntry *MessageLookup::find(QStringView key) const {
    const auto it = index_.constFind(key);
    return it == index_.cend() ? nullptr : &table_.entries[*it];
}

std::optional<QString> MessageLookup::call(QStringView key, const QVariantList &args,
                                           const QString &pluralLocale) const {
    const CatalogueEntry *entry = find(key);
    if (!entry)
        return std::nullopt;
    return formatEntry(*entry, args, pluralLocale);
}

namespace {

// Has one slot for each position in catalogueNames(). A null slot means the catalogue was not made
// yet, had no table, or was dropped by a change of test tables.
struct MadeCatalogues {
    std::mutex mutex;
    std::vector<const MessageLookup *> made = std::vector<const MessageLookup *>(catalogueNames().size());
};

MadeCatalogues &madeCatalogues() {
    static MadeCatalogues value;
    return value;
}

} // namespace

const MessageLookup *findExact(const QString &name) {
    const QStringList &names = catalogueNames();
    for (int i = 0; i < names.size(); ++i) {
        if (names[i] != name)
            continue;
        MadeCatalogues &m = madeCatalogues();
        // Held while the catalogue is built, so two threads cannot make the same one twice.
        // tableFor takes the test table lock inside this one; code that holds the test table lock
        // must therefore not wait for this mutex.
        std::lock_guard lock(m.mutex);
        if (!m.made[i]) {
            // Made once and kept for the rest of the run.
            if (const CatalogueTable *table = tableFor(names[i]))
                m.made[i] = new MessageLookup(*table);
        }
        return m.made[i];
    }
    return nullptr;
}

// Answers by actually making the catalogue, so a true result leaves it ready for the next
// findExact. An exception during construction counts as "not there".
bool messagesExistFor(const QString &name) {
    try {
        return findExact(name) != nullptr;
    } catch (...) {
        return false;
    }
}

const MessageLookup *findGeneratedMessagesFor(const QString &name) {
    const auto match = verifiedLocale(name, messagesExistFor);
    return match ? findExact(*match) : nullptr;
}

// Unlike messagesExistFor this builds nothing. Both conditions are needed: a listed name may have
// no table, and a test table may carry a name that is not listed.
bool isKnownCatalogueName(const QString &name) { return tableFor(name) != nullptr && catalogueNames().contains(name); }

// Works in two locked steps, with the catalogue built between them so that lookups are not held up
// meanwhile. Two threads may both pass the first step, but findExact gives them the same shared
// object, so the second insertion changes nothing.
bool initializeMessages(const QString &name) {
    const auto match = verifiedLocale(name, isKnownCatalogueName);
    if (!match)
        return false;
    const QString canonical = canonicalizedLocale(*match);
    const MessageLookup *catalogue = nullptr;
    {
        LookupState &s = state();
        std::lock_guard lock(s.mutex);
        // The first successful match ends the placeholder state; from then on lookupMessage
        // consults the registry.
        if (s.placeholder) {
            s.placeholder = false;
            s.registry.clear();
        }
        if (s.registry.contains(*match))
            return true;
    }
    catalogue = findGeneratedMessagesFor(canonical);
    if (catalogue) {
        LookupState &s = state();
        std::lock_guard lock(s.mutex);
        // Registered under the matched and the canonical name, so a later lookup can match either
        // spelling.
        s.registry.insert(*match, catalogue);
        s.registry.insert(canonical, catalogue);
        // A name looked up before this catalogue existed may match it now.
        s.cachedName.reset();
        s.cachedCatalogue = nullptr;
    }
    return true;
}

QString defaultLocaleName() {
    LookupState &s = state();
    std::lock_guard lock(s.mutex);
    return s.defaultLocale.value_or(QStringLiteral("en_US"));
}

void setDefaultLocaleName(const QString &name) {
    LookupState &s = state();
    std::lock_guard lock(s.mutex);
    // The cache needs no clearing here, because lookupMessage compares the cached name with the
    // current one.
    s.defaultLocale = name;
}

const CatalogueTable &englishTable() {
    // Resolved once, at the first call, and kept for the rest of the run.
    static const CatalogueTable *table = tableFor(u"en");
    Q_ASSERT(table);
    return *table;
}

int englishIndexOf(QStringView key) {
    const MessageLookup *english = findExact(QStringLiteral("en"));
    const CatalogueEntry *entry = english ? english->find(key) : nullptr;
    // The index is the distance between two pointers, so both must point into the same entry
    // array.
    return entry ? int(entry - englishTable().entries) : -1;
}

// The index must come from the English table and is not checked. The English entry supplies the
// key for the current catalogue and also serves as the fallback, both when no catalogue matches
// and when the catalogue lacks the key.
QString lookupMessage(int index, const QVariantList &args) {
    const CatalogueEntry &own = englishTable().entries[index];
    QString locale;
    const MessageLookup *catalogue = nullptr;
    {
        LookupState &s = state();
        std::lock_guard lock(s.mutex);
        locale = s.defaultLocale.value_or(QStringLiteral("en_US"));
        if (!s.placeholder) {
            if (s.cachedName && *s.cachedName == locale) {
                catalogue = s.cachedCatalogue;
            } else {
                // The predicate reads the registry directly because the state mutex is already
                // held; it is not recursive, so calling a function that locks it again would
                // deadlock.
                const auto match = verifiedLocale(locale, [&](const QString &n) { return s.registry.contains(n); });
                catalogue = match ? s.registry.value(*match) : nullptr;
                s.cachedName = locale;
                s.cachedCatalogue = catalogue;
            }
        }
    }
    if (catalogue) {
        if (const CatalogueEntry *entry = catalogue->find(own.key))
            return formatEntry(*entry, args, locale);
    }
    // The own forms are English ("1 group"), so the English rule chooses
    // among them: under another locale's rule 21 or 0 could pick "1 group".
    return formatEntry(own, args, QStringLiteral("en"));
}

// A fixed text is returned without being scanned, so braces in it stay as written. Otherwise the
// plural form is filled first and then inserted: with the text "{1}: {plural}", the count at
// argument 0, the other form "{0} groups" and the arguments 3 and "A", the form becomes "3 groups"
// and the result "A: 3 groups".
QString formatEntry(const CatalogueEntry &entry, const QVariantList &args, const QString &pluralLocale) {
    if (!entry.isFunction())
        return rawString(entry.text);
    std::optional<QString> pluralText;
    if (entry.pluralArg >= 0) {
        // value() gives an invalid QVariant when the argument is absent. Like any value that does
        // not convert to a number, that selects the other form.
        const QVariant count = args.value(entry.pluralArg);
        bool isNumber = false;
        const double value = count.toDouble(&isNumber);
        const QStringView form =
            isNumber ? choosePluralForm(entry, pluralLocale, value) : entry.forms[int(PluralCategory::other)];
        QString filled;
        appendTemplate(filled, form, args, nullptr);
        pluralText = filled;
    }
    QString out;
    out.reserve(entry.text.size() + 16);
    appendTemplate(out, entry.text, args, pluralText ? &*pluralText : nullptr);
    return out;
}

QString argumentText(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {};
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QString::number(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        // Below this bound, which lies just under 2^53, a whole double converts to qint64 exactly:
        // 2.0 gives "2", while 2.5 goes on to the shortest form. NaN, infinities and larger values
        // must skip the cast.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15) {
            return QString::number(qint64(d));
        }
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

LocaleNotifier &localeNotifier() {
    // Never deleted, so it can still be reached while other static objects are destroyed at exit.
    static LocaleNotifier *notifier = new LocaleNotifier;
    return *notifier;
}

namespace testing {

// Catalogues already made stay in their slots; only the selection and the registry are forgotten.
void resetLookupState() {
    LookupState &s = state();
    std::lock_guard lock(s.mutex);
    s.defaultLocale.reset();
    s.placeholder = true;
    s.registry.clear();
    s.cachedName.reset();
    s.cachedCatalogue = nullptr;
}

bool lookupIsPlaceholder() {
    LookupState &s = state();
    std::lock_guard lock(s.mutex);
    return s.placeholder;
}

void installCatalogueTable(const CatalogueTable &table) {
    {
        std::lock_guard lock(testTablesMutex);
        // The table goes in before the slot is emptied. In the other order a findExact in between
        // could rebuild the catalogue from the old table and keep it.
        testTables.append(table);
    }
    const int index = int(catalogueNames().indexOf(table.localeName.toString()));
    if (index >= 0) {
        MadeCatalogues &m = madeCatalogues();
        std::lock_guard lock(m.mutex);
        m.made[index] = nullptr; // the old object stays alive for references still held
    }
}

void removeCatalogueTables() {
    QList<CatalogueTable> removed;
    {
        std::lock_guard lock(testTablesMutex);
        // Swapped out so that the test table lock is released before the catalogue lock is taken,
        // which keeps to the order findExact needs.
        removed.swap(testTables);
    }
    MadeCatalogues &m = madeCatalogues();
    std::lock_guard lock(m.mutex);
    for (const CatalogueTable &table : removed) {
        const int index = int(catalogueNames().indexOf(table.localeName.toString()));
        if (index >= 0)
            m.made[index] = nullptr;
    }
}

int registrySize() {
    LookupState &s = state();
    std::lock_guard lock(s.mutex);
    // Counts registered names, not catalogues: one installation adds two when the matched and
    // canonical names differ.
    return int(s.registry.size());
}

} // namespace testing

} // namespace veltrin::l10n
