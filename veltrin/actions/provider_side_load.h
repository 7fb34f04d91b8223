#pragma once

// New content for a provider of the running configuration (an upload or
// an edit of its file): the core takes it first; only once the core has
// accepted it is the same content written to the provider's file, so a
// refused load leaves the file as it was. The file is written only inside
// the core's home directory (see provider_file.h); a provider whose file
// lies elsewhere, or behind a link out, is refused before the core.

#include "veltrin/profiles/external_provider.h"

#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace veltrin {

class ProxiesAction;

// Nothing for a provider without a path. Fails with a MessageException:
// "This external resource is not a text file" for content that is not
// UTF-8 or a file outside the home, the replaced-provider tip for the
// core's "provider_replaced", the core's own text for another refusal.
QCoro::Task<void> sideLoadProviderFile(ProxiesAction &proxies, ExternalProvider provider, QByteArray bytes);

} // namespace veltrin
