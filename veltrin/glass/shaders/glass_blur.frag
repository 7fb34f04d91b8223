#version 440
// One direction of the band's blur: five taps 0.75 sigma apart with the
// Gaussian weights exp(-0.28125 i^2). Run across and then down, it is the
// 5 x 5 kernel the glass programs once ran per pixel, run once per texel.
// u: band size in texels (x, y), the step between taps in texels (z, w).
layout(location = 0) in vec2 v_texel;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 u;
};
layout(binding = 1) uniform sampler2D source;

vec4 tap(vec2 texel) {
    return texture(source, clamp(texel, vec2(0.5), u.xy - 0.5) / u.xy);
}

void main() {
    const float w1 = 0.7548396, w2 = 0.3246525;
    vec2 step = u.zw;
    vec4 sum = tap(v_texel) + (tap(v_texel - step) + tap(v_texel + step)) * w1 +
               (tap(v_texel - 2.0 * step) + tap(v_texel + 2.0 * step)) * w2;
    fragColor = sum / (1.0 + 2.0 * (w1 + w2));
}
