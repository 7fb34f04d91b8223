#pragma once

// What the empty-state pictures show and how they enter: for each picture
// its backdrop shape and glyph, and for an entrance style and a time t in
// 0..1 the poses of the halo, the front shape, the glyph and the three
// accents. At t = 1 everything rests. Overshooting curves are not clamped.

#include "veltrin/kit/glyph.h"
#include "veltrin/lists/rounded_polygon.h"

#include <QObject>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

namespace veltrin::lists {

class Illustrations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Illustrations holds the picture enumeration")
public:
    enum Illustration {
        Data,
        Logs,
        Proxies,
        Profile,
        Scripts,
        Rules,
        Connections,
        Requests,
        Dns,
        Ntp,
        Sniffer,
        Tun,
        Wifi,
        Icons,
        Fonts,
        Error,
        Search,
    };
    Q_ENUM(Illustration)
    enum Entrance { Spin, Morph, Orbit };
    Q_ENUM(Entrance)
};

using Illustration = Illustrations::Illustration;
using Entrance = Illustrations::Entrance;

inline constexpr int kIllustrationCount = Illustrations::Search + 1;

struct ShapePose {
    double opacity = 1;
    double morph = 1; // 0 circle .. 1 the shape
    double scale = 1;
    double rotation = 0; // radians, clockwise on a y-down canvas
};

struct GlyphPose {
    double opacity = 1;
    double fill = 1;
    double lift = 0; // of the picture's side, downwards
    double scale = 1;
};

struct IllustrationPoses {
    ShapePose halo;
    ShapePose front;
    GlyphPose glyph;
};

struct AccentPose {
    double distance = 1;
    double angleOffset = 0;
    double scale = 1;
    double rotation = 0;
};

enum class Accent { blob, dot, ring };

struct AccentSpec {
    Accent accent;
    QPointF offset; // from the centre, in sides
    double size;    // of the side
};

inline constexpr AccentSpec kAccents[3] = {
    {Accent::blob, {-0.32, 0.3}, 0.14},
    {Accent::dot, {-0.4, -0.18}, 0.05},
    {Accent::ring, {0.42, 0.15}, 0.075},
};

// The eased progress of t through [start, end].
double phase(double t, double start, double end, double (*curve)(double) = nullptr);
double easeOutBack(double x);
double easeOutCubic(double x);
double easeInOutCubic(double x);
double elasticOut(double x, double period);

IllustrationPoses poseAt(Entrance entrance, double t);
AccentPose accentAt(Entrance entrance, int index, double t);

ShapeKind backdropOf(Illustration illustration);
// The same object for a picture every time.
kit::GlyphPtr glyphOf(Illustration illustration);
// The error picture takes the error colours.
bool usesErrorPalette(Illustration illustration);

} // namespace veltrin::lists
