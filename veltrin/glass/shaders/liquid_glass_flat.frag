#version 440
// The flat glass program: 37 uniforms (mapping 0..5, host values 0..9 at
// 6..15, the veil at 16..19, the flat look at 20..36). No edge terms: the
// backdrop (blurred already, by the host) through saturation and
// brightness, veil, tint and glow; the same colour as the full program wherever
// its edge terms are zero.
layout(location = 0) in vec2 v_pos;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 u[10];
};
layout(binding = 1) uniform sampler2D capture;

const int H = 6;
const int V = 16;
const int L = 20;

// A macro, not a function: every index is a constant expression, so each
// value is read straight from its place in the buffer.
#define U(i) u[(i) >> 2][(i) & 3]

vec4 sampleAt(vec2 texel) {
    texel = clamp(texel, vec2(U(H + 4), U(H + 5)), vec2(U(H + 6), U(H + 7)));
    return texture(capture, texel / vec2(U(0), U(1)));
}

// The glow as the full program has it.
float glowAt(vec2 p, vec2 centre, float radius, float strength, float bias) {
    if (strength <= 0.0)
        return 0.0;
    float f = clamp(1.0 - length(p - centre) / max(radius, 0.0001), 0.0, 1.0);
    return strength * mix(f * f, sqrt(f), clamp(bias, 0.0, 1.0));
}

vec3 optics(vec3 c, float saturation, float brightness) {
    float luma = dot(c, vec3(0.2126, 0.7152, 0.0722));
    return mix(vec3(luma), c, saturation) * brightness;
}

void main() {
    vec2 p = v_pos * vec2(U(4), U(5)) + vec2(U(2), U(3));
    vec2 texel = (p - vec2(U(H + 0), U(H + 1))) / vec2(U(H + 2), U(H + 3));
    // The capture comes blurred by the host block's sigma already.
    vec4 c = sampleAt(texel);
    c.rgb = optics(c.rgb, U(L + 5), U(L + 6));
    vec4 veil = vec4(U(V + 0), U(V + 1), U(V + 2), 1.0) * U(V + 3);
    c = veil + c * (1.0 - veil.a);
    float tintAlpha = U(L + 10);
    c = vec4(vec3(U(L + 7), U(L + 8), U(L + 9)) * tintAlpha, tintAlpha) + c * (1.0 - tintAlpha);
    float glow = glowAt(p, vec2(U(L + 11), U(L + 12)), U(L + 15), U(L + 13), U(L + 16));
    c.rgb = mix(c.rgb, vec3(c.a), clamp(glow, 0.0, 1.0));
    // A channel saturation pushed past its alpha (or below 0) is clipped
    // here, before coverage and an ancestor's opacity scale it: the
    // framebuffer would clip it only afterwards, and a faded pane came out
    // brighter than the same pane faded.
    c.rgb = clamp(c.rgb, vec3(0.0), vec3(c.a));
    fragColor = c * qt_Opacity;
}
