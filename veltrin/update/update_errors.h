#pragma once

// The failures of the self-update. UpdateException is the failure of one
// update offer (choice of the file, download, checks, hand-off); its kind
// picks the message the update dialog shows. UpdateManifestException is a
// refused update manifest: the update check logs it and reports no update.

#include "veltrin/common/enum_support.h"
#include "veltrin/common/logger.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

namespace veltrin {

class AppLocalizations;

// In this order: the index picks the dialog's message.
VELTRIN_ENUM(UpdateErrorKind, noAsset, noChecksum, untrustedHost, tooLarge, incomplete, network, checksumMismatch,
             identityMismatch, notNewer, busy, safeMode, permission, installFailed)

class UpdateException : public std::exception, public CompactErrorText {
public:
    explicit UpdateException(UpdateErrorKind kind, std::optional<QString> detail = std::nullopt);

    UpdateErrorKind kind() const { return kind_; }
    const std::optional<QString> &detail() const { return detail_; }
    // The kind's name, or the kind's name, ": " and the detail.
    QString text() const;
    QString compactText() const override { return text(); }
    const char *what() const noexcept override { return what_.constData(); }

    // Equal when kind and detail are.
    friend bool operator==(const UpdateException &a, const UpdateException &b) {
        return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

private:
    UpdateErrorKind kind_;
    std::optional<QString> detail_;
    QByteArray what_;
};

// The localised message of a kind, as the update dialog shows it.
QString updateErrorMessage(UpdateErrorKind kind, const AppLocalizations &texts);

class UpdateManifestException : public std::exception, public CompactErrorText {
public:
    explicit UpdateManifestException(QString text);

    const QString &text() const { return text_; }
    // "update manifest rejected: " + the text.
    QString toString() const;
    QString compactText() const override { return toString(); }
    const char *what() const noexcept override { return what_.constData(); }

private:
    QString text_;
    QByteArray what_;
};

// An operation that this platform does not offer ("manual update").
class UnsupportedOperationError : public std::runtime_error {
public:
    explicit UnsupportedOperationError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace veltrin
