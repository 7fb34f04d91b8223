/*
 * Downloads the file of one rule provider and stores the provider. The updating key is started
 * before the work and stopped after it on success and failure alike, and the provider is put in
 * the list only once its file is written.
 */
#include "veltrin/providers/actions/resources_action.h"

#include "veltrin/common/file_ext.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/http/request.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/providers/state/database_lists.h"
#include "veltrin/providers/state/runtime_cells.h"

#include <QUrl>

namespace veltrin {

QCoro::Task<void> ResourcesAction::updateRuleProvider(ClashProvider provider) {
    const QString key = provider.updatingKey();
    const qint64 token = container().controller(updatingKeysProvider)->start(key);
    std::exception_ptr failure;
    try {
        // StrictMode makes malformed text invalid, where the default mode would try to repair it.
        const QUrl url(provider.url().trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            throw MessageException(currentAppLocalizations().invalidLinkTip());
        QCoro::Task<http::HttpResponse> fetching = http::request().getFileResponseForUrl(url.toString());
        const http::HttpResponse response = co_await fetching;
        QCoro::Task<void> writing = writeAsBytesAtomically(provider.path(), response.body);
        co_await writing;
        container().controller(clashProvidersProvider)->put(provider);
    } catch (...) {
        // Held back instead of passed on at once, so that stop runs first with the token from
        // start.
        failure = std::current_exception();
    }
    container().controller(updatingKeysProvider)->stop(key, token);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace veltrin
