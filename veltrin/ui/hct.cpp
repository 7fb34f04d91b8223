#include "veltrin/ui/hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veltrin::color {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr std::array<double, 3> kWhitePointD65{95.047, 100.0, 108.883};

// Rounds half up as the reference model does (not half away from zero).
double roundHalfUp(double v) { return std::floor(v + 0.5); }

double signum(double v) { return v < 0 ? -1.0 : (v == 0 ? 0.0 : 1.0); }

double labF(double t) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::pow(t, 1.0 / 3.0) : (kappa * t + 16) / 116;
}

double labInvf(double ft) {
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

Argb argbFromRgb(int r, int g, int b) {
    return 0xff000000u | (quint32(r & 255) << 16) | (quint32(g & 255) << 8) | quint32(b & 255);
}

Argb argbFromLinrgb(const std::array<double, 3> &lin) {
    return argbFromRgb(delinearized(lin[0]), delinearized(lin[1]), delinearized(lin[2]));
}

std::array<double, 3> xyzFromArgb(Argb argb) {
    const double r = linearized(int((argb >> 16) & 255));
    const double g = linearized(int((argb >> 8) & 255));
    const double b = linearized(int(argb & 255));
    return {0.41233895 * r + 0.35762064 * g + 0.18051042 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
            0.01932141 * r + 0.11916382 * g + 0.95034478 * b};
}

std::array<double, 3> mul(const std::array<double, 3> &row, const double (&m)[3][3]) {
    return {row[0] * m[0][0] + row[1] * m[0][1] + row[2] * m[0][2],
            row[0] * m[1][0] + row[1] * m[1][1] + row[2] * m[1][2],
            row[0] * m[2][0] + row[1] * m[2][1] + row[2] * m[2][2]};
}

double lerp(double a, double b, double t) { return (1.0 - t) * a + t * b; }

// The default viewing conditions: D65 white, 200/pi x Y(50)/100 adapting
// luminance, mid-grey background, average surround.
struct ViewingConditions {
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    std::array<double, 3> rgbD;
};

ViewingConditions makeDefaultConditions() {
    const auto &xyz = kWhitePointD65;
    const double adaptingLuminance = (200.0 / kPi) * yFromLstar(50.0) / 100.0;
    const double backgroundLstar = 50.0;
    const double surround = 2.0;
    const double rW = xyz[0] * 0.401288 + xyz[1] * 0.650173 + xyz[2] * -0.051461;
    const double gW = xyz[0] * -0.250268 + xyz[1] * 1.204414 + xyz[2] * 0.045854;
    const double bW = xyz[0] * -0.002079 + xyz[1] * 0.048952 + xyz[2] * 0.953127;
    const double f = 0.8 + surround / 10.0;
    const double c = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = d > 1.0 ? 1.0 : d < 0.0 ? 0.0 : d;
    const double nc = f;
    const std::array<double, 3> rgbD{d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d,
                                     d * (100.0 / bW) + 1.0 - d};
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    const double fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    const double n = yFromLstar(backgroundLstar) / xyz[1];
    const double z = 1.48 + std::sqrt(n);
    const double nbb = 0.725 / std::pow(n, 0.2);
    const double ncb = nbb;
    const std::array<double, 3> rgbAFactors{std::pow((fl * rgbD[0] * rW) / 100.0, 0.42),
                                            std::pow((fl * rgbD[1] * gW) / 100.0, 0.42),
                                            std::pow((fl * rgbD[2] * bW) / 100.0, 0.42)};
    const std::array<double, 3> rgbA{(400.0 * rgbAFactors[0]) / (rgbAFactors[0] + 27.13),
                                     (400.0 * rgbAFactors[1]) / (rgbAFactors[1] + 27.13),
                                     (400.0 * rgbAFactors[2]) / (rgbAFactors[2] + 27.13)};
    const double aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
    return {n, aw, nbb, ncb, c, nc, fl, std::pow(fl, 0.25), z, rgbD};
}

const ViewingConditions &conditions() {
    static const ViewingConditions vc = makeDefaultConditions();
    return vc;
}

// CAM16 hue (degrees) and chroma of a colour.
std::pair<double, double> camHueChroma(Argb argb) {
    const auto &vc = conditions();
    const double redL = linearized(int((argb >> 16) & 255));
    const double greenL = linearized(int((argb >> 8) & 255));
    const double blueL = linearized(int(argb & 255));
    const double x = 0.41233895 * redL + 0.35762064 * greenL + 0.18051042 * blueL;
    const double y = 0.2126 * redL + 0.7152 * greenL + 0.0722 * blueL;
    const double z = 0.01932141 * redL + 0.11916382 * greenL + 0.95034478 * blueL;
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const double rD = vc.rgbD[0] * rC;
    const double gD = vc.rgbD[1] * gC;
    const double bD = vc.rgbD[2] * bC;
    const double rAF = std::pow((vc.fl * std::abs(rD)) / 100.0, 0.42);
    const double gAF = std::pow((vc.fl * std::abs(gD)) / 100.0, 0.42);
    const double bAF = std::pow((vc.fl * std::abs(bD)) / 100.0, 0.42);
    const double rA = (signum(rD) * 400.0 * rAF) / (rAF + 27.13);
    const double gA = (signum(gD) * 400.0 * gAF) / (gAF + 27.13);
    const double bA = (signum(bD) * 400.0 * bAF) / (bAF + 27.13);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    const double u = (20.0 * rA + 20.0 * gA + 21.0 * bA) / 20.0;
    const double p2 = (40.0 * rA + 20.0 * gA + bA) / 20.0;
    const double atanDegrees = (std::atan2(b, a) * 180.0) / kPi;
    const double hue = atanDegrees < 0 ? atanDegrees + 360.0 : atanDegrees >= 360 ? atanDegrees - 360.0 : atanDegrees;
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos((huePrime * kPi) / 180.0 + 2.0) + 3.8);
    const double p1 = (50000.0 / 13.0) * eHue * vc.nc * vc.ncb;
    const double t = (p1 * std::sqrt(a * a + b * b)) / (u + 0.305);
    const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double chroma = alpha * std::sqrt(j / 100.0);
    return {hue, chroma};
}

// ---- The solver: finds the sRGB colour of a given hue, chroma and tone.

constexpr double kScaledDiscountFromLinrgb[3][3] = {
    {0.001200833568784504, 0.002389694492170889, 0.0002795742885861124},
    {0.0005891086651375999, 0.0029785502573438758, 0.0003270666104008398},
    {0.00010146692491640572, 0.0005364214359186694, 0.0032979401770712076},
};
constexpr double kLinrgbFromScaledDiscount[3][3] = {
    {1373.2198709594231, -1100.4251190754821, -7.278681089101213},
    {-271.815969077903, 559.6580465940733, -32.46047482791194},
    {1.9622899599665666, -57.173814538844006, 308.7233197812385},
};
constexpr std::array<double, 3> kYFromLinrgb{0.2126, 0.7152, 0.0722};
// The linear values at which an sRGB channel steps from i to i + 1.
constexpr double kCriticalPlanes[] = {
    0.015176349177441876, 0.045529047532325624, 0.07588174588720938, 0.10623444424209313, 0.13658714259697685,
    0.16693984095186062,  0.19729253930674434,  0.2276452376616281,  0.2579979360165119,  0.28835063437139563,
    0.3188300904430532,   0.350925934958123,    0.3848314933096426,  0.42057480301049466, 0.458183274052838,
    0.4976837250274023,   0.5391024159806381,   0.5824650784040898,  0.6277969426914107,  0.6751227633498623,
    0.7244668422128921,   0.775853049866786,    0.829304845476233,   0.8848452951698498,  0.942497089126609,
    1.0022825574869039,   1.0642236851973577,   1.1283421258858297,  1.1946592148522128,  1.2631959812511864,
    1.3339731595349034,   1.407011200216447,    1.4823302800086415,  1.5599503113873272,  1.6398909516233677,
    1.7221716113234105,   1.8068114625156377,   1.8938294463134073,  1.9832442801866852,  2.075074464868551,
    2.1693382909216234,   2.2660538449872063,   2.36523901573795,    2.4669114995532007,  2.5710888059345764,
    2.6777882626779785,   2.7870270208169257,   2.898822059350997,   3.0131901897720907,  3.1301480604002863,
    3.2497121605402226,   3.3718988244681087,   3.4967242352587946,  3.624204428461639,   3.754355295633311,
    3.887192587735158,    4.022731918402185,    4.160988767090289,   4.301978482107941,   4.445716283538092,
    4.592217266055746,    4.741496401646282,    4.893568542229298,   5.048448422192488,   5.20615066083972,
    5.3666897647573375,   5.5300801301023865,   5.696336044816294,   5.865471690767354,   6.037501145825082,
    6.212438385869475,    6.390297286737924,    6.571091626112461,   6.7548350853498045,  6.941541251256611,
    7.131223617812143,    7.323895587840543,    7.5195704746346665,  7.7182615035334345,  7.919981813454504,
    8.124744458384042,    8.332562408825165,    8.543448553206703,   8.757415699253682,   8.974476575321063,
    9.194643831691977,    9.417930041841839,    9.644347703669503,   9.873909240696694,   10.106627003236781,
    10.342513269534024,   10.58158024687427,    10.8238400726681,    11.069304815507364,  11.317986476196008,
    11.569896988756009,   11.825048221409341,   12.083451977536606,  12.345119996613247,  12.610063955123938,
    12.878295467455942,   13.149826086772048,   13.42466730586372,   13.702830557985108,  13.984327217668513,
    14.269168601521828,   14.55736596900856,    14.848930523210871,  15.143873411576273,  15.44220572664832,
    15.743938506781891,   16.04908273684337,    16.35764934889634,   16.66964922287304,   16.985093187232053,
    17.30399201960269,    17.62635644741625,    17.95219714852476,   18.281524751807332,  18.614349837764564,
    18.95068293910138,    19.290534541298456,   19.633915083172692,  19.98083495742689,   20.331304511189067,
    20.685334046541502,   21.042933821039977,   21.404114048223256,  21.76888489811322,   22.137256497705877,
    22.50923893145328,    22.884842241736916,   23.264076429332462,  23.6469514538663,    24.033477234264016,
    24.42366364919083,    24.817520537484558,   25.21505769858089,   25.61628489293138,   26.021211842414342,
    26.429848230738664,   26.842203703840827,   27.258287870275353,  27.678110301598522,  28.10168053274597,
    28.529008062403893,   28.96010235337422,    29.39497283293396,   29.83362889318845,   30.276079891419332,
    30.722335150426627,   31.172403958865512,   31.62629557157785,   32.08401920991837,   32.54558406207592,
    33.010999283389665,   33.4802739966603,     33.953417292456834,  34.430438229418264,  34.911345834551085,
    35.39614910352207,    35.88485700094671,    36.37747846067349,   36.87402238606382,   37.37449765026789,
    37.87891309649659,    38.38727753828926,    38.89959975977785,   39.41588851594697,   39.93615253289054,
    40.460400508064545,   40.98864111053629,    41.520882981230194,  42.05713473317016,   42.597404951718396,
    43.141702194811224,   43.6900349931913,     44.24241185063697,   44.798841244188324,  45.35933162437017,
    45.92389141541209,    46.49252901546552,    47.065252796817916,  47.64207110610409,   48.22299226451468,
    48.808024568002054,   49.3971762874833,     49.9904556690408,    50.587870934119984,  51.189430279724725,
    51.79514187861014,    52.40501387947288,    53.0190544071392,    53.637271562750364,  54.259673423945976,
    54.88626804504493,    55.517063457223934,   56.15206766869424,   56.79128866487574,   57.43473440856916,
    58.08241284012621,    58.734331877617365,   59.39049941699807,   60.05092333227251,   60.715611475655585,
    61.38457167773311,    62.057811747619894,   62.7353394731159,    63.417162620860914,  64.10328893648692,
    64.79372614476921,    65.48848194977529,    66.18756403501224,   66.89098006357258,   67.59873767827808,
    68.31084450182222,    69.02730813691093,    69.74813616640164,   70.47333615344107,   71.20291564160104,
    71.93688215501312,    72.67524319850172,    73.41800625771542,   74.16517879925733,   74.9167682708136,
    75.67278210128072,    76.43322770089146,    77.1981124613393,    77.96744375590167,   78.74122893956174,
    79.51947534912904,    80.30219030335869,    81.08938110306934,   81.88105503125999,   82.67721935322541,
    83.4778813166706,     84.28304815182372,    85.09272707154808,   85.90692527145302,   86.72564993000343,
    87.54890820862819,    88.3767072518277,     89.2090541872801,    90.04595612594655,   90.88742016217518,
    91.73345337380438,    92.58406282226491,    93.43925555268066,   94.29903859396902,   95.16341895893969,
    96.03240364439274,    96.9059996312159,     97.78421388448044,   98.6670533535366,    99.55452497210776,
};

double sanitizeRadians(double angle) { return std::fmod(angle + kPi * 8, kPi * 2); }

double trueDelinearized(double component) {
    const double normalized = component / 100.0;
    const double d = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return d * 255.0;
}

double chromaticAdaptation(double component) {
    const double af = std::pow(std::abs(component), 0.42);
    return signum(component) * 400.0 * af / (af + 27.13);
}

double hueOf(const std::array<double, 3> &linrgb) {
    const auto sd = mul(linrgb, kScaledDiscountFromLinrgb);
    const double rA = chromaticAdaptation(sd[0]);
    const double gA = chromaticAdaptation(sd[1]);
    const double bA = chromaticAdaptation(sd[2]);
    const double a = (11.0 * rA + -12.0 * gA + bA) / 11.0;
    const double b = (rA + gA - 2.0 * bA) / 9.0;
    return std::atan2(b, a);
}

bool areInCyclicOrder(double a, double b, double c) { return sanitizeRadians(b - a) < sanitizeRadians(c - a); }

std::array<double, 3> setCoordinate(const std::array<double, 3> &source, double coordinate,
                                    const std::array<double, 3> &target, int axis) {
    const double t = (coordinate - source[axis]) / (target[axis] - source[axis]);
    return {source[0] + (target[0] - source[0]) * t, source[1] + (target[1] - source[1]) * t,
            source[2] + (target[2] - source[2]) * t};
}

bool isBounded(double x) { return 0.0 <= x && x <= 100.0; }

std::array<double, 3> nthVertex(double y, int n) {
    const double kR = kYFromLinrgb[0], kG = kYFromLinrgb[1], kB = kYFromLinrgb[2];
    const double coordA = n % 4 <= 1 ? 0.0 : 100.0;
    const double coordB = n % 2 == 0 ? 0.0 : 100.0;
    if (n < 4) {
        const double g = coordA, b = coordB;
        const double r = (y - g * kG - b * kB) / kR;
        return isBounded(r) ? std::array<double, 3>{r, g, b} : std::array<double, 3>{-1.0, -1.0, -1.0};
    }
    if (n < 8) {
        const double b = coordA, r = coordB;
        const double g = (y - r * kR - b * kB) / kG;
        return isBounded(g) ? std::array<double, 3>{r, g, b} : std::array<double, 3>{-1.0, -1.0, -1.0};
    }
    const double r = coordA, g = coordB;
    const double b = (y - r * kR - g * kG) / kB;
    return isBounded(b) ? std::array<double, 3>{r, g, b} : std::array<double, 3>{-1.0, -1.0, -1.0};
}

std::pair<std::array<double, 3>, std::array<double, 3>> bisectToSegment(double y, double targetHue) {
    std::array<double, 3> left{-1.0, -1.0, -1.0};
    std::array<double, 3> right = left;
    double leftHue = 0.0, rightHue = 0.0;
    bool initialized = false;
    bool uncut = true;
    for (int n = 0; n < 12; n++) {
        const auto mid = nthVertex(y, n);
        if (mid[0] < 0) {
            continue;
        }
        const double midHue = hueOf(mid);
        if (!initialized) {
            left = right = mid;
            leftHue = rightHue = midHue;
            initialized = true;
            continue;
        }
        if (uncut || areInCyclicOrder(leftHue, midHue, rightHue)) {
            uncut = false;
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rightHue = midHue;
            } else {
                left = mid;
                leftHue = midHue;
            }
        }
    }
    return {left, right};
}

std::array<double, 3> bisectToLimit(double y, double targetHue) {
    auto [left, right] = bisectToSegment(y, targetHue);
    double leftHue = hueOf(left);
    for (int axis = 0; axis < 3; axis++) {
        if (left[axis] == right[axis]) {
            continue;
        }
        int lPlane, rPlane;
        if (left[axis] < right[axis]) {
            lPlane = int(std::floor(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::ceil(trueDelinearized(right[axis]) - 0.5));
        } else {
            lPlane = int(std::ceil(trueDelinearized(left[axis]) - 0.5));
            rPlane = int(std::floor(trueDelinearized(right[axis]) - 0.5));
        }
        for (int i = 0; i < 8; i++) {
            if (std::abs(rPlane - lPlane) <= 1) {
                break;
            }
            const int mPlane = int(std::floor((lPlane + rPlane) / 2.0));
            const auto mid = setCoordinate(left, kCriticalPlanes[mPlane], right, axis);
            const double midHue = hueOf(mid);
            if (areInCyclicOrder(leftHue, targetHue, midHue)) {
                right = mid;
                rPlane = mPlane;
            } else {
                left = mid;
                leftHue = midHue;
                lPlane = mPlane;
            }
        }
    }
    return {(left[0] + right[0]) / 2, (left[1] + right[1]) / 2, (left[2] + right[2]) / 2};
}

double inverseChromaticAdaptation(double adapted) {
    const double adaptedAbs = std::abs(adapted);
    const double base = std::max(0.0, 27.13 * adaptedAbs / (400.0 - adaptedAbs));
    return signum(adapted) * std::pow(base, 1.0 / 0.42);
}

// 0 when Newton's method on J finds no colour in gamut.
Argb findResultByJ(double hueRadians, double chroma, double y) {
    const auto &vc = conditions();
    double j = std::sqrt(y) * 11.0;
    const double tInnerCoeff = 1 / std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
    const double eHue = 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double hSin = std::sin(hueRadians);
    const double hCos = std::cos(hueRadians);
    for (int round = 0; round < 5; round++) {
        const double jNormalized = j / 100.0;
        const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
        const double t = std::pow(alpha * tInnerCoeff, 1.0 / 0.9);
        const double ac = vc.aw * std::pow(jNormalized, 1.0 / vc.c / vc.z);
        const double p2 = ac / vc.nbb;
        const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11 * t * hCos + 108.0 * t * hSin);
        const double a = gamma * hCos;
        const double b = gamma * hSin;
        const double rA = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        const double gA = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        const double bA = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        const auto linrgb =
            mul({inverseChromaticAdaptation(rA), inverseChromaticAdaptation(gA), inverseChromaticAdaptation(bA)},
                kLinrgbFromScaledDiscount);
        if (linrgb[0] < 0 || linrgb[1] < 0 || linrgb[2] < 0) {
            return 0;
        }
        const double fnj = kYFromLinrgb[0] * linrgb[0] + kYFromLinrgb[1] * linrgb[1] + kYFromLinrgb[2] * linrgb[2];
        if (fnj <= 0) {
            return 0;
        }
        if (round == 4 || std::abs(fnj - y) < 0.002) {
            if (linrgb[0] > 100.01 || linrgb[1] > 100.01 || linrgb[2] > 100.01) {
                return 0;
            }
            return argbFromLinrgb(linrgb);
        }
        j = j - (fnj - y) * j / (2 * fnj);
    }
    return 0;
}

} // namespace

double linearized(int component) {
    const double normalized = component / 255.0;
    return normalized <= 0.040449936 ? normalized / 12.92 * 100.0 : std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

int delinearized(double linear) {
    const double normalized = linear / 100.0;
    const double d = normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    return int(std::clamp(roundHalfUp(d * 255.0), 0.0, 255.0));
}

double yFromLstar(double lstar) { return 100.0 * labInvf((lstar + 16.0) / 116.0); }

double lstarFromY(double y) { return labF(y / 100.0) * 116.0 - 16.0; }

double lstarFromArgb(Argb argb) { return 116.0 * labF(xyzFromArgb(argb)[1] / 100.0) - 16.0; }

Argb argbFromLstar(double lstar) {
    const int component = delinearized(yFromLstar(lstar));
    return argbFromRgb(component, component, component);
}

std::array<double, 3> labFromArgb(Argb argb) {
    const auto xyz = xyzFromArgb(argb);
    const double fx = labF(xyz[0] / kWhitePointD65[0]);
    const double fy = labF(xyz[1] / kWhitePointD65[1]);
    const double fz = labF(xyz[2] / kWhitePointD65[2]);
    return {116.0 * fy - 16, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double sanitizeDegrees(double degrees) {
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

Argb solveHct(double hue, double chroma, double tone) {
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        return argbFromLstar(tone);
    }
    const double hueRadians = sanitizeDegrees(hue) / 180 * kPi;
    const double y = yFromLstar(tone);
    const Argb exact = findResultByJ(hueRadians, chroma, y);
    if (exact != 0) {
        return exact;
    }
    return argbFromLinrgb(bisectToLimit(y, hueRadians));
}

Hct::Hct(Argb argb) : argb_(argb) {
    const auto [hue, chroma] = camHueChroma(argb);
    hue_ = hue;
    chroma_ = chroma;
    tone_ = lstarFromArgb(argb);
}

Hct Hct::from(double hue, double chroma, double tone) { return Hct(solveHct(hue, chroma, tone)); }

namespace contrast {

namespace {
double ratioOfYs(double y1, double y2) {
    const double lighter = y1 > y2 ? y1 : y2;
    const double darker = lighter == y2 ? y1 : y2;
    return (lighter + 5.0) / (darker + 5.0);
}
} // namespace

double ratioOfTones(double a, double b) {
    return ratioOfYs(yFromLstar(std::clamp(a, 0.0, 100.0)), yFromLstar(std::clamp(b, 0.0, 100.0)));
}

double lighter(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double darkY = yFromLstar(tone);
    const double lightY = ratio * (darkY + 5.0) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04) {
        return -1;
    }
    const double value = lstarFromY(lightY) + 0.4;
    return value < 0 || value > 100 ? -1 : value;
}

double darker(double tone, double ratio) {
    if (tone < 0.0 || tone > 100.0) {
        return -1.0;
    }
    const double lightY = yFromLstar(tone);
    const double darkY = ((lightY + 5.0) / ratio) - 5.0;
    const double real = ratioOfYs(lightY, darkY);
    if (real < ratio && std::abs(real - ratio) > 0.04) {
        return -1;
    }
    const double value = lstarFromY(darkY) - 0.4;
    return value < 0 || value > 100 ? -1 : value;
}

double lighterUnsafe(double tone, double ratio) {
    const double safe = lighter(tone, ratio);
    return safe < 0.0 ? 100.0 : safe;
}

double darkerUnsafe(double tone, double ratio) {
    const double safe = darker(tone, ratio);
    return safe < 0.0 ? 0.0 : safe;
}

} // namespace contrast

bool isDisliked(const Hct &hct) {
    const bool huePasses = roundHalfUp(hct.hue()) >= 90.0 && roundHalfUp(hct.hue()) <= 111.0;
    const bool chromaPasses = roundHalfUp(hct.chroma()) > 16.0;
    const bool tonePasses = roundHalfUp(hct.tone()) < 65.0;
    return huePasses && chromaPasses && tonePasses;
}

Hct fixIfDisliked(const Hct &hct) { return isDisliked(hct) ? Hct::from(hct.hue(), hct.chroma(), 70.0) : hct; }

TemperatureCache::TemperatureCache(const Hct &input) : input_(input) {
    byHue_.reserve(361);
    for (int hue = 0; hue <= 360; ++hue) {
        byHue_.push_back(Hct::from(hue, input.chroma(), input.tone()));
    }
    coldest_ = warmest_ = rawTemperature(input);
    for (const auto &hct : byHue_) {
        const double t = rawTemperature(hct);
        temperatureByHue_.push_back(t);
        coldest_ = std::min(coldest_, t);
        warmest_ = std::max(warmest_, t);
    }
}

double TemperatureCache::rawTemperature(const Hct &hct) {
    const auto lab = labFromArgb(hct.argb());
    const double hue = sanitizeDegrees(std::atan2(lab[2], lab[1]) * 180.0 / kPi);
    const double chroma = std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
    return -0.5 + 0.02 * std::pow(chroma, 1.07) * std::cos(sanitizeDegrees(hue - 50.0) * kPi / 180.0);
}

double TemperatureCache::relativeTemperature(double temperature) const {
    const double range = warmest_ - coldest_;
    return range == 0.0 ? 0.5 : (temperature - coldest_) / range;
}

std::vector<Hct> TemperatureCache::analogous(int count, int divisions) const {
    const int startHue = int(roundHalfUp(input_.hue()));
    const auto tempAt = [&](int hue) { return relativeTemperature(temperatureByHue_[size_t(hue)]); };
    const auto wrap = [](int degrees) { return ((degrees % 360) + 360) % 360; };
    double lastTemp = tempAt(startHue);
    std::vector<Hct> all{byHue_[size_t(startHue)]};
    double absoluteTotal = 0.0;
    for (int i = 0; i < 360; i++) {
        const double temp = tempAt(wrap(startHue + i));
        absoluteTotal += std::abs(temp - lastTemp);
        lastTemp = temp;
    }
    int hueAddend = 1;
    const double tempStep = absoluteTotal / divisions;
    double totalDelta = 0.0;
    lastTemp = tempAt(startHue);
    while (int(all.size()) < divisions) {
        const int hue = wrap(startHue + hueAddend);
        const Hct &hct = byHue_[size_t(hue)];
        const double temp = tempAt(hue);
        totalDelta += std::abs(temp - lastTemp);
        bool satisfied = totalDelta >= double(all.size()) * tempStep;
        int indexAddend = 1;
        while (satisfied && int(all.size()) < divisions) {
            all.push_back(hct);
            satisfied = totalDelta >= double(int(all.size()) + indexAddend) * tempStep;
            indexAddend++;
        }
        lastTemp = temp;
        hueAddend++;
        if (hueAddend > 360) {
            while (int(all.size()) < divisions) {
                all.push_back(hct);
            }
            break;
        }
    }
    std::vector<Hct> answers{input_};
    const int increaseCount = int(std::floor((count - 1) / 2.0));
    const int n = int(all.size());
    for (int i = 1; i < increaseCount + 1; i++) {
        answers.insert(answers.begin(), all[size_t(((0 - i) % n + n) % n)]);
    }
    const int decreaseCount = count - increaseCount - 1;
    for (int i = 1; i < decreaseCount + 1; i++) {
        answers.push_back(all[size_t(i % n)]);
    }
    return answers;
}

} // namespace veltrin::color
