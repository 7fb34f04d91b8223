#version 440

// The flag picture masked by the shape's coverage.

layout(location = 0) in vec2 texCoord;
layout(location = 1) in float coverage;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 box;
};

layout(binding = 1) uniform sampler2D flag;

void main() {
    fragColor = texture(flag, texCoord) * coverage * qt_Opacity;
}
