/*
 * Supplies the search easing, shadow lists and scrub rate text that the frame's QML reads.
 */
#include "veltrin/scaffold/scaffold_measures.h"

#include <cmath>

namespace veltrin::scaffold {

double searchCurve(double t) {
    // Built on the first call and then shared.
    static const SpringCurve curve(kSearchSpring, 0.45);
    return curve.transform(t);
}

namespace {
glass::BoxShadow blackShadow(double alpha, double dy, double blur, double spread = 0) {
    glass::BoxShadow shadow;
    shadow.color = QColor::fromRgbF(0, 0, 0, float(alpha));
    shadow.offset = QPointF(0, dy);
    shadow.blurRadius = blur;
    shadow.spreadRadius = spread;
    return shadow;
}
} // namespace

QList<glass::BoxShadow> dockShadows(bool dark) {
    // In the dark scheme the alphas become 0.24 and 0.12.
    const double m = dark ? 3 : 1;
    return {blackShadow(0.08 * m, 8, 24), blackShadow(0.04 * m, 1, 3)};
}

QList<glass::BoxShadow> hintPillShadows() {
    return {blackShadow(0x33 / 255.0, 3, 1, -2), blackShadow(0x24 / 255.0, 2, 2), blackShadow(0x1F / 255.0, 1, 5)};
}

QString ScaffoldMeasures::rateText(double rate) const {
    // A rate of 0.3 rounds 3.33 to "×1/3"; zero or less gives no text and avoids the division.
    return rate > 0 ? QStringLiteral("\u00d71/%1").arg(std::lround(1 / rate)) : QString();
}

} // namespace veltrin::scaffold
