/*
 * Computes the scrim's gradient stops as number pairs and repacks them as maps for QML.
 */
#include "veltrin/sheets/sheet_header.h"

#include "veltrin/kit/motion.h"

#include <QVariantMap>

namespace veltrin::sheets {

std::vector<std::pair<double, double>> headerScrimStops(double height, double solidFraction, double extension) {
    // Height 100, fraction 0.5 and extension 20 start the fade at 80 * 0.5 / 100 = 0.4.
    const double c = height > 0 ? (height - extension) * solidFraction / height : 0;
    std::vector<std::pair<double, double>> stops;
    stops.reserve(10);
    stops.emplace_back(0, 0.9);
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        // Both ends are set exactly, so the fade runs from 0.9 to 0 whatever the curve returns
        // there.
        const double eased = i == 0 ? 0 : i == 8 ? 1 : kit::Curves::transform(kit::Curves::EaseInOut, t);
        stops.emplace_back(c + (1 - c) * t, (1 - eased) * 0.9);
    }
    return stops;
}

QVariantList SheetHeader::scrimStops(double height, double solidFraction, double extension) const {
    QVariantList list;
    for (const auto &[position, alpha] : headerScrimStops(height, solidFraction, extension)) {
        list.append(QVariantMap{{QStringLiteral("position"), position}, {QStringLiteral("alpha"), alpha}});
    }
    return list;
}

} // namespace veltrin::sheets
