#version 440
// The full glass program: 281 uniforms (mapping 0..5, host block 6..28,
// look 29..108, outline profile 109..172, rim 173..212, goo 213..280).
// Refraction pulls the backdrop inward across the bevel; the capture
// arrives blurred by the host block's sigma (once per texel, by the host;
// only the frost-mix capture is blurred here); then saturation and
// brightness, the veil, the tint, the glow, the edge highlight and the edge
// shade (and, in the rim builds, the rim light).
// Built a second time with FROST_MIX for panes with a frost mix: a branch
// that no fragment takes still costs its whole body on a software
// rasteriser, so the other panes run a program without it. Built a third
// time with SHAPED (and the frost-mix term) for panes with a custom outline
// or goo: the caller fills their bounds and the program gives coverage.
layout(location = 0) in vec2 v_pos;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 u[71];
};
layout(binding = 1) uniform sampler2D capture;
#ifdef FROST_MIX
// The second, stronger blurred capture of a frost mix (host values 10..17;
// its texels are sized so that its blur spans two of them).
layout(binding = 2) uniform sampler2D frostCapture;
#endif

const int H = 6;
const int L = 29;
#ifdef RIM
// The rim block (173..212): 8 turn angles (from the vertical axis towards
// the side), their lights (times the rim's shine), 12 band ends and their
// lights, inward from the outline. Built into the programs of panes with a
// rim only.
const int R = 173;
#endif

// A macro, not a function: every index is a constant expression, so each
// value is read straight from its place in the buffer.
#define U(i) u[(i) >> 2][(i) & 3]

vec4 sampleAt(vec2 texel) {
    texel = clamp(texel, vec2(U(H + 4), U(H + 5)), vec2(U(H + 6), U(H + 7)));
    return texture(capture, texel / vec2(U(0), U(1)));
}

#ifdef FROST_MIX
vec4 frostAt(vec2 texel) {
    texel = clamp(texel, vec2(U(H + 14), U(H + 15)), vec2(U(H + 16), U(H + 17)));
    // The host clamps to the whole frost texture: its size is the clamp's
    // far corner + half a texel.
    return texture(frostCapture, texel / (vec2(U(H + 16), U(H + 17)) + 0.5));
}

// The frost capture blurred with a sigma of two of its texels.
vec4 frostBlurred(vec2 texel) {
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 o = vec2(float(i), float(j)) * 1.5;
            float w = exp(-dot(o, o) / 8.0);
            sum += frostAt(texel + o) * w;
            weights += w;
        }
    }
    return sum / weights;
}
#endif

#ifdef SHAPED
// A custom outline (look value 79 = 1): the distance from the pane's centre
// to the outline along 64 directions (109..172). Goo (2): up to six pills
// (213..280) merged smoothly across their necks.
const int P = 109;
const int G = 213;

float profileAt(float angle) {
    float f = fract(angle / 6.2831853) * 64.0;
    int k0 = int(floor(f)) & 63;
    int k1 = (k0 + 1) & 63;
    return mix(U(P + k0), U(P + k1), f - floor(f));
}

float roundedBox(vec2 p, vec2 centre, vec2 half_, float r) {
    vec2 d = abs(p - centre) - half_ + r;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - r;
}

// Smooth minimum: two pills closer than k fuse through a neck.
float smoothMin(float a, float b, float k) {
    if (k <= 0.0)
        return min(a, b);
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

float shapeDistance(vec2 p, vec2 halfSize) {
    if (U(L + 79) < 1.5) {
        vec2 q = p - halfSize;
        return length(q) - profileAt(atan(q.y, q.x));
    }
    int count = int(U(G + 24) + 0.5);
    float corner = U(G + 30);
    float sd = 1e6;
    for (int i = 0; i < 6; ++i) {
        if (i >= count)
            break;
        vec2 centre = vec2(U(G + i * 4), U(G + i * 4 + 1));
        vec2 half_ = vec2(U(G + i * 4 + 2), U(G + i * 4 + 3));
        float r = corner > 0.0 ? min(corner, min(half_.x, half_.y)) : min(half_.x, half_.y);
        float d = roundedBox(p, centre, half_, r);
        // A neck of k joins pills less than k apart: twice k as smoothing
        // lowers the distance midway by k / 2.
        sd = i == 0 ? d : smoothMin(sd, d, 2.0 * U(G + 24 + i));
    }
    return sd;
}
#endif

#ifdef RIM
float rimLight(vec2 q, float depth) {
    float angle = atan(abs(q.x), abs(q.y));
    float light = 0.0;
    for (int i = 1; i < 8; ++i) {
        float a0 = U(R + i - 1);
        float a1 = U(R + i);
        if (angle <= a1) {
            float f = a1 > a0 ? clamp((angle - a0) / (a1 - a0), 0.0, 1.0) : 1.0;
            light = mix(U(R + 7 + i), U(R + 8 + i), f);
            break;
        }
    }
    float band = 0.0;
    float start = 0.0;
    for (int i = 0; i < 12; ++i) {
        float end = U(R + 16 + i);
        if (depth >= start && depth < end) {
            band = U(R + 28 + i);
            break;
        }
        start = end;
    }
    return min(light * band, 1.0);
}
#endif

// A light around a centre within a radius: f falls from 1 at the centre to
// 0 at the radius; the bias flattens it towards an even light.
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
    vec2 halfSize = vec2(U(L + 0), U(L + 1)) * 0.5;
    // The bevel reaches at most a quarter of the shortest side: the host's
    // edge band (shaded by this program, the interior by the flat one)
    // assumes no edge term deeper than that.
    float bevel = min(U(L + 2), min(halfSize.x, halfSize.y) * 0.5);
#ifdef SHAPED
    float sd = shapeDistance(p, halfSize);
    vec2 e = vec2(0.5, 0.0);
    vec2 grad = vec2(shapeDistance(p + e.xy, halfSize) - shapeDistance(p - e.xy, halfSize),
                     shapeDistance(p + e.yx, halfSize) - shapeDistance(p - e.yx, halfSize));
    vec2 normal = length(grad) > 1e-6 ? normalize(grad) : vec2(0.0, -1.0);
#else
    float radius = min(U(L + 4), min(halfSize.x, halfSize.y));
    vec2 q = p - halfSize;
    vec2 d = abs(q) - halfSize + radius;
    float sd = length(max(d, 0.0)) + min(max(d.x, d.y), 0.0) - radius;
    vec2 normal;
    if (d.x > 0.0 && d.y > 0.0)
        normal = normalize(d) * sign(q);
    else if (d.x > d.y)
        normal = vec2(sign(q.x), 0.0);
    else
        normal = vec2(0.0, sign(q.y));
#endif
    float onePixel = U(H + 8);
    float coverage = clamp(0.5 - sd / onePixel, 0.0, 1.0);
    float depth = -sd;

    float across = bevel > 0.0 ? 1.0 - clamp(depth / bevel, 0.0, 1.0) : 0.0;
    vec2 source = p - normal * U(L + 56) * 0.25 * across * across;
    vec2 texel = (source - vec2(U(H + 0), U(H + 1))) / vec2(U(H + 2), U(H + 3));
    // The capture comes blurred by the host block's sigma already.
    vec4 c = sampleAt(texel);
#ifdef FROST_MIX
    float frostMix = U(H + 18);
    if (frostMix > 0.0) {
        vec2 frostTexel = (source - vec2(U(H + 10), U(H + 11))) / vec2(U(H + 12), U(H + 13));
        c = mix(c, frostBlurred(frostTexel), clamp(frostMix, 0.0, 1.0));
    }
#endif
    c.rgb = optics(c.rgb, U(L + 57), U(L + 58));

    vec4 veil = vec4(U(H + 19), U(H + 20), U(H + 21), 1.0) * U(H + 22);
    c = veil + c * (1.0 - veil.a);
    float tintAlpha = U(L + 62);
    c = vec4(vec3(U(L + 59), U(L + 60), U(L + 61)) * tintAlpha, tintAlpha) + c * (1.0 - tintAlpha);

    float glow = glowAt(p, vec2(U(L + 66), U(L + 67)), U(L + 70), U(L + 68), U(L + 71));
    c.rgb = mix(c.rgb, vec3(c.a), clamp(glow, 0.0, 1.0));

    float highlightWidth = max(U(L + 64), 0.0001);
    float facing = 0.5 + 0.5 * abs(dot(normal, vec2(-0.7071, -0.7071)));
    float rim = U(L + 63) * facing * (1.0 - smoothstep(0.0, highlightWidth, depth));
    c.rgb = mix(c.rgb, vec3(c.a), clamp(rim, 0.0, 1.0));
    float shade = 0.3 * 0.5 * (U(L + 72) + U(L + 78));
    c.rgb *= 1.0 - shade * (1.0 - smoothstep(0.0, 0.67 + onePixel, depth));
#ifdef RIM
    // The rim light adds white (the frost's plus blend).
    c += vec4(rimLight(p - halfSize, depth));
    c = min(c, vec4(1.0));
#endif

    // A channel saturation pushed past its alpha (or below 0) is clipped
    // here, before coverage and an ancestor's opacity scale it: the
    // framebuffer would clip it only afterwards, and a faded pane came out
    // brighter than the same pane faded.
    c.rgb = clamp(c.rgb, vec3(0.0), vec3(c.a));
    fragColor = c * coverage * qt_Opacity;
}
