#version 440
// One box shadow of a rounded superellipse: the shape blurred by a Gaussian
// of the shadow's sigma. Exact along the sides (the blur of a straight edge
// is the error function); across the corners the blur is integrated along y
// at four samples, each row's extent taken from the superellipse corner
// (|x|^n + |y|^n = r^n). The caller's geometry is the ring outside the
// surface, so nothing is drawn inside it.
layout(location = 0) in vec2 v_pos;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 shape;
    vec4 params;
    vec4 color;
};

vec2 erf2(vec2 x) {
    vec2 s = sign(x), a = abs(x);
    x = 1.0 + (0.278393 + (0.230389 + 0.078108 * (a * a)) * a) * a;
    x *= x;
    return s - s / (x * x);
}

float gaussian(float x, float sigma) {
    return exp(-(x * x) / (2.0 * sigma * sigma)) / (2.5066283 * sigma);
}

// The blur along x of the row y (relative to the centre).
float row(float x, float y, float sigma, float corner, float n, vec2 halfSize) {
    float delta = max(abs(y) - (halfSize.y - corner), 0.0);
    float extent = delta >= corner ? -1.0 : halfSize.x - corner +
        (corner > 0.0 ? corner * pow(max(1.0 - pow(delta / corner, n), 0.0), 1.0 / n) : 0.0);
    if (extent < 0.0)
        return 0.0;
    vec2 integral = 0.5 + 0.5 * erf2((x + vec2(-extent, extent)) * (0.70710678 / sigma));
    return integral.y - integral.x;
}

void main() {
    float sigma = max(params.x, 0.3);
    float corner = params.y;
    float n = params.z;
    vec2 centre = (shape.xy + shape.zw) * 0.5;
    vec2 halfSize = (shape.zw - shape.xy) * 0.5;
    vec2 p = v_pos - centre;
    float low = p.y - halfSize.y;
    float high = p.y + halfSize.y;
    float start = clamp(-3.0 * sigma, low, high);
    float end = clamp(3.0 * sigma, low, high);
    float step = (end - start) / 4.0;
    float y = start + step * 0.5;
    float value = 0.0;
    for (int i = 0; i < 4; ++i) {
        value += row(p.x, p.y - y, sigma, corner, n, halfSize) * gaussian(y, sigma) * step;
        y += step;
    }
    fragColor = color * clamp(value, 0.0, 1.0) * qt_Opacity;
}
