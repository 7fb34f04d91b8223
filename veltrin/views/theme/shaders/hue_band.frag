#version 440

// The colour picker's spectrum: the hues from left to right (red, yellow,
// green, cyan, blue, magenta, red, blended linearly), the upper half fading
// towards white and the lower half towards black, inside a rounded
// rectangle of `radius` (edges smoothed over one pixel).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 areaSize;
    float radius;
};

vec3 hueAt(float x) {
    float h = clamp(x, 0.0, 1.0) * 6.0;
    vec3 rgb = clamp(vec3(abs(h - 3.0) - 1.0, 2.0 - abs(h - 2.0), 2.0 - abs(h - 4.0)), 0.0, 1.0);
    return rgb;
}

void main() {
    vec2 uv = qt_TexCoord0;
    vec3 color = hueAt(uv.x);
    if (uv.y < 0.5)
        color = mix(color, vec3(1.0), 1.0 - uv.y / 0.5);
    else
        color = mix(color, vec3(0.0), (uv.y - 0.5) / 0.5);
    vec2 p = uv * areaSize;
    vec2 half_ = areaSize * 0.5;
    vec2 q = abs(p - half_) - (half_ - vec2(radius));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    fragColor = vec4(color, 1.0) * coverage * qt_Opacity;
}
