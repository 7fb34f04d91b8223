#version 440
// Pane geometry in pane coordinates; the fragment program maps them.
layout(location = 0) in vec4 vertexCoord;
layout(location = 0) out vec2 v_pos;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 u[71];
};
void main() {
    v_pos = vertexCoord.xy;
    gl_Position = qt_Matrix * vertexCoord;
}
