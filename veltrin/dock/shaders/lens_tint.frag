#version 440

// One dock item through the lens: outside the lens its content as drawn
// (shifted by the item's parallax), inside it the content magnified about
// the item's centre and recoloured with the tint (source-in: the content's
// coverage takes the tint's colour). `part`: 0 outside only, 1 inside
// only, 2 both.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 lens;
    vec4 tint;
    vec2 itemSize;
    float shift;
    float magnify;
    float part;
    float overlapping;
};

layout(binding = 1) uniform sampler2D source;

float pillDistance(vec2 p, vec4 r) {
    vec2 half_ = r.zw * 0.5;
    vec2 centre = r.xy + half_;
    float radius = min(half_.x, half_.y);
    vec2 q = abs(p - centre) - (half_ - vec2(radius));
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

vec4 sampleAt(vec2 p) {
    if (p.x < 0.0 || p.y < 0.0 || p.x > itemSize.x || p.y > itemSize.y)
        return vec4(0.0);
    return texture(source, p / itemSize);
}

void main() {
    vec2 p = qt_TexCoord0 * itemSize;
    vec2 moved = p - vec2(shift, 0.0);
    vec4 outside = sampleAt(moved);
    vec2 centre = itemSize * 0.5;
    vec4 inside = vec4(tint.rgb * tint.a, tint.a) * sampleAt((moved - centre) / magnify + centre).a;
    float cover = overlapping > 0.5 ? clamp(0.5 - pillDistance(p, lens), 0.0, 1.0) : 0.0;
    vec4 colour = vec4(0.0);
    if (part != 1.0)
        colour += outside * (1.0 - cover);
    if (part != 0.0)
        colour += inside * cover;
    fragColor = colour * qt_Opacity;
}
