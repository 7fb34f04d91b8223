#version 440

// The bottom fade of an inner list: the content kept where y is above
// `solid` (a fraction of the height) and fading to nothing at the bottom
// edge (destination-in of a vertical gradient).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float solid;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    float fade = solid >= 1.0 ? 1.0 : clamp((1.0 - qt_TexCoord0.y) / (1.0 - solid), 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * fade * qt_Opacity;
}
