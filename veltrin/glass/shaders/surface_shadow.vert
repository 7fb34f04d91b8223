#version 440
layout(location = 0) in vec4 vertexCoord;
layout(location = 0) out vec2 v_pos;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 shape;  // the shadow's rectangle: left, top, right, bottom
    vec4 params; // sigma, corner radius, corner exponent, unused
    vec4 color;  // premultiplied
};
void main() {
    v_pos = vertexCoord.xy;
    gl_Position = qt_Matrix * vertexCoord;
}
