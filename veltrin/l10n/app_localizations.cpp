/*
 * Loads the localizations for a locale and hands them out in two ways. Each load replaces the
 * object that current() returns, while currentAppLocalizations() pins whichever object is current
 * at its first successful call and keeps returning it until a test reset. One mutex guards both
 * pointers.
 */
#include "veltrin/l10n/app_localizations.h"

#include "veltrin/l10n/message_lookup.h"

#include <mutex>
#include <stdexcept>
#include <vector>

namespace veltrin {

namespace {

struct Instances {
    std::mutex mutex;
    std::shared_ptr<const AppLocalizations> current;
    std::shared_ptr<const AppLocalizations> processWide;
    // Objects forgotten by a test reset stay alive: references to them may
    // still be held.
    std::vector<std::shared_ptr<const AppLocalizations>> retired;
};

Instances &instances() {
    static Instances value;
    return value;
}

} // namespace

std::shared_ptr<const AppLocalizations> AppLocalizations::load(const l10n::AppLocale &locale) {
    const QString name = l10n::canonicalizedLocale(l10n::localeLoadName(locale));
    l10n::initializeMessages(name);
    l10n::setDefaultLocaleName(name);
    auto created = std::make_shared<const AppLocalizations>();
    {
        Instances &i = instances();
        std::lock_guard lock(i.mutex);
        i.current = created;
    }
    // Emitted after the lock is released, since a slot that calls current() would otherwise lock
    // the same non-recursive mutex again.
    emit l10n::localeNotifier().localeLoaded(name);
    return created;
}

// Null before the first load and after a reset.
std::shared_ptr<const AppLocalizations> AppLocalizations::current() {
    Instances &i = instances();
    std::lock_guard lock(i.mutex);
    return i.current;
}

const AppLocalizations &currentAppLocalizations() {
    Instances &i = instances();
    std::lock_guard lock(i.mutex);
    if (!i.processWide) {
        if (!i.current)
            throw std::logic_error("currentAppLocalizations read before any locale was loaded");
        // This second owner keeps the returned reference valid when a later load replaces current.
        i.processWide = i.current;
    }
    return *i.processWide;
}

namespace l10n::testing {

void resetLocalizations() {
    resetLookupState();
    Instances &i = instances();
    std::lock_guard lock(i.mutex);
    // Either pointer may be null here, which only adds an empty entry.
    i.retired.push_back(std::move(i.current));
    i.retired.push_back(std::move(i.processWide));
    i.current.reset();
    i.processWide.reset();
}

} // namespace l10n::testing

} // namespace veltrin
