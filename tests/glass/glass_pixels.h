#pragma once

// What the glass suites compare pictures with.

#include <QColor>
#include <cmath>
#include <gtest/gtest.h>

namespace veltrin::test {

// Tolerance of the glass pictures: 3 of 255 per channel (llvmpipe's
// filtering and float rounding).
inline constexpr int kGlassTolerance = 3;

// Whether two colours agree within `tolerance` per channel; a failure names
// both.
inline ::testing::AssertionResult nearColour(QColor actual, QColor expected, int tolerance) {
    if (std::abs(actual.red() - expected.red()) <= tolerance &&
        std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "actual " << actual.name().toStdString() << ", expected "
                                         << expected.name().toStdString();
}

} // namespace veltrin::test
