#version 440
// The glass area's blur stage as a ShaderEffect's vertex stage: the same
// texel coordinates (the item's own), with the effect's texture
// coordinates taken in (the effect's mesh carries them) and left unused.
layout(location = 0) in vec4 qt_Vertex;
layout(location = 1) in vec2 qt_MultiTexCoord0;
layout(location = 0) out vec2 v_texel;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 u;
};
void main() {
    v_texel = qt_Vertex.xy;
    gl_Position = qt_Matrix * qt_Vertex;
}
