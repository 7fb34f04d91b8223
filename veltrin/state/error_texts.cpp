/*
 * Turns exceptions into localised text for two stages, a core launch blocked by policy and a core
 * failure. Each rule goes by the exception's dynamic type and returns nothing when it does not
 * apply. installErrorTextRules registers both after the HTTP layer's rule.
 */
#include "veltrin/state/error_texts.h"

#include "veltrin/core/core_controller.h"
#include "veltrin/core/core_lifecycle.h"
#include "veltrin/core/core_method.h"
#include "veltrin/core/helper_launch.h"
#include "veltrin/helper_client/helper_client.h"
#include "veltrin/http/network_failure.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/error_text.h"

namespace veltrin {

namespace {

// The operating-system code of a launch that a policy refused, from the
// failure itself or the cause it carries.
std::optional<int> policyBlockedCode(const std::exception &error) {
    std::optional<int> code;
    // launchOsError works on an exception_ptr: a lifecycle failure hands over the cause it
    // carries, while a helper failure is itself the cause and is wrapped first.
    if (const auto *lifecycle = dynamic_cast<const DesktopCoreFailure *>(&error))
        code = launchOsError(lifecycle->cause);
    else if (const auto *helper = dynamic_cast<const HelperException *>(&error))
        code = launchOsError(std::make_exception_ptr(*helper));
    // Other operating-system codes count as no match, so an ordinary launch failure is not
    // described as a policy block.
    if (code && l10n::isPolicyBlockedOsError(*code))
        return code;
    return std::nullopt;
}

std::optional<QString> coreLaunchBlockedMessage(const std::exception &error, const AppLocalizations &l) {
    const std::optional<int> code = policyBlockedCode(error);
    if (!code)
        return std::nullopt;
    // Without a reader the state is unknown, which counts as inactive; evaluation counts as
    // active, like on.
    const SmartAppControlState state =
        smartAppControlStateReader ? smartAppControlStateReader() : SmartAppControlState::unknown;
    return l10n::coreLaunchBlockedText(
        *code, state == SmartAppControlState::on || state == SmartAppControlState::evaluation, l);
}

std::optional<QString> coreFailureMessage(const std::exception &error, const AppLocalizations &l) {
    if (dynamic_cast<const AgeSecretKeyRequiredException *>(&error))
        return l.ageSecretKeyRequiredTip();
    // A code without a localised text falls back to the core's own message.
    if (const auto *core = dynamic_cast<const CoreMethodException *>(&error))
        return l10n::coreMethodErrorText(core->code(), l).value_or(core->message());
    return std::nullopt;
}

} // namespace

void installErrorTextRules() {
    http::installNetworkErrorText();
    l10n::setErrorTextRule(l10n::ErrorTextStage::coreLaunchBlocked, coreLaunchBlockedMessage);
    l10n::setErrorTextRule(l10n::ErrorTextStage::coreFailure, coreFailureMessage);
}

} // namespace veltrin
