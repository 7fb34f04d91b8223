#include "veltrin/scaffold/scaffold_measures.h"

#include <cmath>

namespace veltrin::scaffold {

double searchCurve(double t) {
    static const SpringCurve curve(kSearchSpring, 0.45);
    return curve.transform(t);
}

QString ScaffoldMeasures::rateText(double rate) const {
    return rate > 0 ? QStringLiteral("\u00d71/%1").arg(std::lround(1 / rate)) : QString();
}

} // namespace veltrin::scaffold
