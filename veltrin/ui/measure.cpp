#include "veltrin/ui/measure.h"

namespace veltrin {

namespace {

// The stored value, else the computed one; a full map is emptied before it
// takes a new entry.
template <typename Value>
Value cached(QHash<MeasureKey, Value> &map, const MeasureKey &key, const std::function<Value()> &compute) {
    if (const auto found = map.constFind(key); found != map.cend()) {
        return *found;
    }
    if (map.size() >= Measure::kCapacity) {
        map.clear();
    }
    const Value value = compute();
    map.insert(key, value);
    return value;
}

} // namespace

size_t qHash(const MeasureKey &key, size_t seed) {
    // The colour takes no part in measuring and is left out (equal keys
    // still hash equally).
    const TextStyle &s = key.style;
    return qHashMulti(seed, key.text, s.size.value_or(-1), s.height.value_or(-1), s.weight.value_or(-1),
                      s.letterSpacing.value_or(-1), s.family, s.fallback, key.maxLines, int(key.direction),
                      key.maxWidth.value_or(-1));
}

void Measure::setInputs(const MeasureInputs &inputs) {
    if (inputs == inputs_) {
        return;
    }
    inputs_ = inputs;
    sizes_.clear();
    overflows_.clear();
    lineHeights_.clear();
    ++generation_;
    emit invalidated();
}

QSizeF Measure::textSize(const MeasureKey &key, const std::function<QSizeF()> &compute) {
    return cached(sizes_, key, compute);
}

bool Measure::textOverflows(const MeasureKey &key, const std::function<bool()> &compute) {
    return cached(overflows_, key, compute);
}

double Measure::lineHeight(AppTextStyle slot, const std::function<double()> &compute) {
    if (const auto found = lineHeights_.constFind(int(slot)); found != lineHeights_.cend()) {
        return *found;
    }
    const double value = compute();
    lineHeights_.insert(int(slot), value);
    return value;
}

} // namespace veltrin
