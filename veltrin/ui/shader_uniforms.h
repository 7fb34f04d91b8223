#pragma once

// The head of every uniform block our materials' shaders declare: the
// combined matrix at byte 0 and the opacity at byte 64 (std140), the
// material's own values after it.

#include <QByteArray>
#include <QMatrix4x4>
#include <QSGMaterialShader>

#include <cstring>

namespace veltrin::ui {

inline constexpr int kShaderMatrixBytes = 64;

// Writes the matrix and the opacity where they changed; true when either did.
inline bool writeMatrixAndOpacity(QSGMaterialShader::RenderState &state, QByteArray *buffer) {
    bool changed = false;
    if (state.isMatrixDirty()) {
        const QMatrix4x4 m = state.combinedMatrix();
        std::memcpy(buffer->data(), m.constData(), kShaderMatrixBytes);
        changed = true;
    }
    if (state.isOpacityDirty()) {
        const float opacity = state.opacity();
        std::memcpy(buffer->data() + kShaderMatrixBytes, &opacity, sizeof(float));
        changed = true;
    }
    return changed;
}

} // namespace veltrin::ui
