#include "veltrin/scaffold/scaffold_measures.h"

namespace veltrin::scaffold {

double searchCurve(double t) {
    static const SpringCurve curve(kSearchSpring, 0.45);
    return curve.transform(t);
}

} // namespace veltrin::scaffold
