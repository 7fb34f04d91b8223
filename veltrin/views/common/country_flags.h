#pragma once

// Which two-letter codes have a flag picture, and where it lies. A code
// names a file only after it is checked to be exactly two ASCII letters
// and in the set, so no text from outside (a connection's country field)
// ever becomes a path of its own choosing.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace veltrin::views {

// True for a listed code in any letter case; false for anything else.
bool hasCountryFlag(const QString &code);
// The picture's path below the asset root ("images/flags/<code>.svg", the
// code in lower case), or empty when the code has no flag.
QString countryFlagAsset(const QString &code);

// The same for QML: `CountryFlags.has(code)`, `CountryFlags.source(code)`.
class CountryFlags : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit CountryFlags(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE bool has(const QString &code) const { return hasCountryFlag(code); }
    // The file URL of the code's picture on this machine (the application's
    // assets, else the system's flag set), empty without one.
    Q_INVOKABLE QString source(const QString &code) const;
    // Where the asset folder lies (the application sets its own; by default
    // "assets" beside the executable).
    static void setAssetRoot(const QString &directory);
    static QString assetRootPath();
};

} // namespace veltrin::views
