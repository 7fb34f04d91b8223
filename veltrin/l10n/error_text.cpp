/*
 * Turns failures into the text a user sees. Other areas install one rule per stage in a
 * mutex-guarded table; userFacingErrorMessage tries them in stage order, then falls back on the
 * exception's own text, following the cause of a UserErrorText by recursion. The remaining
 * functions pick texts for particular codes and share no state.
 */
#include "veltrin/l10n/error_text.h"

#include "veltrin/common/message_exception.h"
#include "veltrin/l10n/app_localizations.h"

#include <array>
#include <mutex>

namespace veltrin::l10n {

namespace {

// One slot per ErrorTextStage, indexed by the enumerator's value, so the array length has to grow
// with that enumeration.
struct Rules {
    std::mutex mutex;
    std::array<ErrorTextRule, 3> rules;
};

// A function-local static is built on first use, so a rule can be registered even during another
// file's static initialisation.
Rules &rules() {
    static Rules value;
    return value;
}

} // namespace

void setErrorTextRule(ErrorTextStage stage, ErrorTextRule rule) {
    Rules &r = rules();
    std::lock_guard lock(r.mutex);
    r.rules[size_t(stage)] = std::move(rule);
}

QString userFacingErrorMessage(const std::exception &error, const AppLocalizations &localizations) {
    std::array<ErrorTextRule, 3> installed;
    {
        // The rules are copied under the lock and run after it is released. A rule may therefore
        // call back into these functions without deadlocking on the non-recursive mutex.
        Rules &r = rules();
        std::lock_guard lock(r.mutex);
        installed = r.rules;
    }
    for (const ErrorTextRule &rule : installed) {
        if (!rule)
            continue;
        if (std::optional<QString> text = rule(error, localizations))
            return *text;
    }
    if (const auto *message = dynamic_cast<const MessageException *>(&error))
        return message->message();
    if (const auto *own = dynamic_cast<const UserErrorText *>(&error)) {
        QString text = own->userText();
        // The recursion runs the registered rules on the cause as well, so a stage's text can
        // surface through a wrapper that has none.
        if (text.isEmpty() && own->userTextCause())
            text = userFacingErrorMessage(own->userTextCause(), localizations);
        return text.isEmpty() ? localizations.unknown() : text;
    }
    return QString::fromUtf8(error.what());
}

QString userFacingErrorMessage(std::exception_ptr error, const AppLocalizations &localizations) {
    if (!error)
        return localizations.unknown();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return userFacingErrorMessage(e, localizations);
    } catch (...) {
        return localizations.unknown();
    }
}

std::optional<QString> coreMethodErrorText(const QString &code, const AppLocalizations &l) {
    if (code == u"rule_set_empty")
        return l.ruleSetEmptyTip();
    if (code == u"rule_set_mixed")
        return l.ruleSetMixedTip();
    if (code == u"rule_set_invalid")
        return l.ruleSetInvalidTip();
    return std::nullopt;
}

bool isPolicyBlockedOsError(int osErrorCode) { return osErrorCode == 225 || osErrorCode == 577 || osErrorCode == 1260; }

QString coreLaunchBlockedText(int osErrorCode, bool smartAppControlActive, const AppLocalizations &l) {
    if (smartAppControlActive)
        return l.coreBlockedBySmartAppControlTip();
    return l.coreBlockedByPolicyTip(osErrorCode);
}

QString delayFailureText(int delay, const AppLocalizations &l) { return delay == -1 ? l.timeout() : l.delayFailed(); }

} // namespace veltrin::l10n
