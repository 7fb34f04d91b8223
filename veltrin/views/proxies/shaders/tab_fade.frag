#version 440

// The trailing fade of the group tabs: the strip kept opaque up to `solid`
// (a fraction of its width) and reaching an opacity of 1 - fade at its end
// edge (destination-in of a horizontal gradient).

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float solid;
    float fade;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    float t = solid >= 1.0 ? 0.0 : clamp((qt_TexCoord0.x - solid) / (1.0 - solid), 0.0, 1.0);
    fragColor = texture(source, qt_TexCoord0) * (1.0 - fade * t) * qt_Opacity;
}
