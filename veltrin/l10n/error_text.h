#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <optional>

namespace veltrin {

class AppLocalizations;

namespace l10n {

// The failures that have their own user text are declared by higher areas
// (the HTTP layer, core control), so they register their rules here. Rules
// run in the order of this enumeration; the first that gives a text wins.
enum class ErrorTextStage {
    network,           // networkErrorMessage
    coreLaunchBlocked, // coreLaunchBlockedMessage
    coreFailure,       // AgeSecretKeyRequiredException, then CoreMethodException by code
};

using ErrorTextRule = std::function<std::optional<QString>(const std::exception &, const AppLocalizations &)>;

// Installs (or, with an empty rule, removes) the rule of a stage.
void setErrorTextRule(ErrorTextStage stage, ErrorTextRule rule);

// The one way a failure becomes the text shown to the user: the registered
// rules in order, else the failure's own text (a MessageException's message;
// for a UserErrorText its user text, else its cause's, else "unknown";
// otherwise what()). Never fails; a failure that is no std::exception gives
// the "unknown" text.
QString userFacingErrorMessage(const std::exception &error, const AppLocalizations &localizations);
QString userFacingErrorMessage(std::exception_ptr error, const AppLocalizations &localizations);

// The localised text of a core method failure code that has one
// ("rule_set_empty", "rule_set_mixed", "rule_set_invalid"), else nothing;
// the core area's rule shows the exception's message for any other code.
std::optional<QString> coreMethodErrorText(const QString &code, const AppLocalizations &localizations);

// Operating-system error codes of a core launch refused by policy.
bool isPolicyBlockedOsError(int osErrorCode);

// The text for a core launch refused by policy: the Smart App Control text
// when that is on or evaluating, else the policy text with the code.
QString coreLaunchBlockedText(int osErrorCode, bool smartAppControlActive, const AppLocalizations &localizations);

// The text of a failed delay test (a delay below 1): -1 is a time-out, any
// other value a failure.
QString delayFailureText(int delay, const AppLocalizations &localizations);

} // namespace l10n
} // namespace veltrin
