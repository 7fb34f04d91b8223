#version 440

layout(location = 0) in vec4 vertexCoord;
layout(location = 1) in float vertexCoverage;

layout(location = 0) out float coverage;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 color;
};

out gl_PerVertex { vec4 gl_Position; };

void main() {
    coverage = vertexCoverage;
    gl_Position = qt_Matrix * vertexCoord;
}
