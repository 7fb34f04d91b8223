#pragma once

// The HCT colour space (hue and chroma of CAM16, tone = L* of CIELAB) and
// the pieces built directly on it: tonal palettes, contrast ratios of tones,
// the temperature of colours and the disliked-colour fix. The arithmetic
// follows the published Material 3 colour model step for step, so that a
// scheme built here equals one built by any other implementation of that
// model to the last bit of every ARGB value.

#include <QtGlobal>
#include <array>
#include <map>
#include <vector>

namespace veltrin::color {

using Argb = quint32;

double linearized(int component);
int delinearized(double linear);
double yFromLstar(double lstar);
double lstarFromY(double y);
double lstarFromArgb(Argb argb);
Argb argbFromLstar(double lstar);
std::array<double, 3> labFromArgb(Argb argb);
double sanitizeDegrees(double degrees);

// One colour in HCT; the ARGB value is what it holds, hue, chroma and tone
// are read from it (so every Hct is a displayable colour).
class Hct {
public:
    explicit Hct(Argb argb = 0xff000000u);
    static Hct from(double hue, double chroma, double tone);
    Argb argb() const { return argb_; }
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    double tone() const { return tone_; }
    bool operator==(const Hct &other) const { return argb_ == other.argb_; }

private:
    Argb argb_;
    double hue_;
    double chroma_;
    double tone_;
};

// The ARGB colour nearest to (hue, chroma, tone) that keeps hue and tone.
Argb solveHct(double hue, double chroma, double tone);

class TonalPalette {
public:
    TonalPalette() = default;
    TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
    static TonalPalette of(const Hct &hct) { return {hct.hue(), hct.chroma()}; }
    double hue() const { return hue_; }
    double chroma() const { return chroma_; }
    Argb tone(double tone) const { return solveHct(hue_, chroma_, tone); }
    Hct hct(double tone) const { return Hct(this->tone(tone)); }
    bool operator==(const TonalPalette &) const = default;

private:
    double hue_ = 0;
    double chroma_ = 0;
};

namespace contrast {
double ratioOfTones(double a, double b);
// -1 when no tone reaches the ratio.
double lighter(double tone, double ratio);
double darker(double tone, double ratio);
double lighterUnsafe(double tone, double ratio);
double darkerUnsafe(double tone, double ratio);
} // namespace contrast

// Yellow-greens of low tone read as bile; they are raised to tone 70.
bool isDisliked(const Hct &hct);
Hct fixIfDisliked(const Hct &hct);

// Colours of the input's chroma and tone around the hue circle, ordered by
// how warm they look.
class TemperatureCache {
public:
    explicit TemperatureCache(const Hct &input);
    std::vector<Hct> analogous(int count = 5, int divisions = 12) const;
    static double rawTemperature(const Hct &hct);

private:
    double relativeTemperature(double temperature) const;

    Hct input_;
    std::vector<Hct> byHue_;
    std::vector<double> temperatureByHue_;
    double coldest_ = 0;
    double warmest_ = 0;
};

} // namespace veltrin::color
