#pragma once

// The localised rules by which failures of the HTTP layer and of the core
// become the user's text (l10n::userFacingErrorMessage): network failures,
// a core launch refused by policy, a missing age key and the core's own
// failures by their code. GlobalState::failureMessage installs them before
// its first text, so every failure the user is shown meets them.

namespace veltrin {

// Installs the three rules (again: the same rules).
void installErrorTextRules();

} // namespace veltrin
