/*
 * Passes new provider content to the running core first and to disk second. The checks that need
 * no core (path, text, file location) run before the load, so bad input is turned away while both
 * sides are still untouched. The load goes through ProxiesAction, and a refusal leaves as an
 * exception before the final write.
 */
#include "veltrin/actions/provider_side_load.h"

#include "veltrin/actions/proxies_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/logger.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/core/core_method.h"
#include "veltrin/files/provider_file.h"
#include "veltrin/l10n/app_localizations.h"

namespace veltrin {

QCoro::Task<void> sideLoadProviderFile(ProxiesAction &proxies, ExternalProvider provider, QByteArray bytes) {
    if (!provider.path())
        co_return;
    const AppLocalizations &texts = currentAppLocalizations();
    const std::optional<QString> text = decodeProviderFile(bytes);
    if (!text)
        throw MessageException(texts.nonTextProviderFile());
    const std::optional<QString> file = providerFileInHome(*provider.path(), appPath().homeDirPath());
    if (!file) {
        commonPrint().log(QStringLiteral("provider ") + provider.name() +
                              QStringLiteral(": its file lies outside the core's home, not loaded"),
                          LogLevel::warning);
        throw MessageException(texts.nonTextProviderFile());
    }
    QString answer;
    try {
        QCoro::Task<QString> loading = proxies.sideLoadExternalProvider(provider, *text);
        answer = co_await loading;
    } catch (const CoreMethodException &error) {
        // Just this code gets its own user-facing text; other core errors travel on unchanged.
        if (error.code() == QStringLiteral("provider_replaced"))
            throw MessageException(texts.providerReplacedTip());
        throw;
    }
    if (!answer.isEmpty())
        throw MessageException(answer);
    // Stores the bytes as given, not the decoded text.
    safeWriteAsBytes(*file, bytes);
}

} // namespace veltrin
