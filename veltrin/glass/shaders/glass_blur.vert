#version 440
// One blur stage: a rectangle of the band's size in texels.
layout(location = 0) in vec4 vertexCoord;
layout(location = 0) out vec2 v_texel;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 u;
};
void main() {
    v_texel = vertexCoord.xy;
    gl_Position = qt_Matrix * vertexCoord;
}
