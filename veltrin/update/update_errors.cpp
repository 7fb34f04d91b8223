/*
 * Builds the texts a failed update carries: a compact one for what() and a localised one chosen by
 * kind. The exceptions encode their text to UTF-8 once, in the constructor, so the noexcept what()
 * only hands out a stored pointer. updateErrorMessage goes by the kind alone and leaves out the
 * detail.
 */
#include "veltrin/update/update_errors.h"

#include "veltrin/l10n/app_localizations.h"

namespace veltrin {

VELTRIN_ENUM_TABLE(UpdateErrorKind)

UpdateException::UpdateException(UpdateErrorKind kind, std::optional<QString> detail)
    : kind_(kind), detail_(std::move(detail)), what_(text().toUtf8()) {}

// The constructor calls this to fill what_, so kind_ and detail_ must stay declared before what_.
QString UpdateException::text() const {
    const QString name = enumName(kind_);
    return detail_ ? name + QStringLiteral(": ") + *detail_ : name;
}

QString updateErrorMessage(UpdateErrorKind kind, const AppLocalizations &texts) {
    switch (kind) {
    case UpdateErrorKind::noAsset:
        return texts.updateErrorNoAsset();
    case UpdateErrorKind::noChecksum:
        return texts.updateErrorNoChecksum();
    case UpdateErrorKind::untrustedHost:
        return texts.updateErrorUntrustedHost();
    case UpdateErrorKind::tooLarge:
        return texts.updateErrorTooLarge();
    case UpdateErrorKind::incomplete:
        return texts.updateErrorIncomplete();
    case UpdateErrorKind::network:
        return texts.updateErrorNetwork();
    case UpdateErrorKind::checksumMismatch:
        return texts.updateErrorChecksum();
    case UpdateErrorKind::identityMismatch:
        return texts.updateErrorIdentity();
    case UpdateErrorKind::notNewer:
        return texts.updateErrorNotNewer();
    case UpdateErrorKind::busy:
        return texts.updateErrorBusy();
    case UpdateErrorKind::safeMode:
        return texts.updateErrorSafeMode();
    case UpdateErrorKind::permission:
        return texts.updateErrorPermission();
    // Shares the final return, which also serves a value outside the enumerators.
    case UpdateErrorKind::installFailed:
        break;
    }
    return texts.updateErrorInstall();
}

// text_ must be initialised before what_, since toString reads it.
UpdateManifestException::UpdateManifestException(QString text) : text_(std::move(text)), what_(toString().toUtf8()) {}

QString UpdateManifestException::toString() const { return QStringLiteral("update manifest rejected: ") + text_; }

} // namespace veltrin
