/*
 * Passes the text and level unchanged to the shared dialogs object.
 */
#include "veltrin/bind/notifier.h"

#include "veltrin/state/dialogs.h"

namespace veltrin::bind {

void showNotifier(const QString &text, MessageLevel level) { dialogs().showNotifier(text, level); }

} // namespace veltrin::bind
