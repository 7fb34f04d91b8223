#version 440

// The flag inside a badge: the shape's fill mesh (its vertex alpha is the
// edge coverage), the picture mapped over the badge's box.

layout(location = 0) in vec4 vertex;
layout(location = 1) in vec4 color;

layout(location = 0) out vec2 texCoord;
layout(location = 1) out float coverage;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 box;
};

void main() {
    texCoord = (vertex.xy - box.xy) / box.zw;
    coverage = color.a;
    gl_Position = qt_Matrix * vertex;
}
