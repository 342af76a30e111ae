/*
 * Lets a scene be drawn into an off-screen colour texture with its own depth, at a fraction of the
 * window's size, then stretches it over whatever framebuffer was bound before. A frame runs begin,
 * the scene's own drawing, then present; begin records the outer framebuffer and window size that
 * present goes back to. The GL objects are made on first use and kept between frames, and the
 * textures get new storage when the scaled size changes. Calling present needs a begin that
 * returned true.
 */
#include "platform/render/scene_target.h"

#include <algorithm>
#include <cmath>

#include "platform/render/gl.h"

namespace mewo::platform::render {

namespace {

// Sampled with bilinear filtering over one triangle that covers the framebuffer (the outline
// pass's full-screen vertex stage).
constexpr const char* kStretchFragment = R"(
in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(uScene, vUv).rgb, 1.0);
}
)";

// Acts on the texture bound to GL_TEXTURE_2D. The filter must be one without mipmaps: level 0
// alone gets storage, and a mipmapped filter would leave the texture incomplete.
void textureParams(GLint filter) {
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

SceneTarget::~SceneTarget() {
    release();
}

// 1280 x 720 at 0.75 gives 960 x 540; a scale of 0 gives 1 x 1, and one above 1 is held at 1. NaN
// would pass through clamp, so a scale that is not finite counts as 1.
void SceneTarget::scaledSize(int w, int h, float scale, int* sw, int* sh) {
    const float s = std::isfinite(scale) ? std::clamp(scale, 0.0f, 1.0f) : 1.0f;
    *sw = std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * s)));
    *sh = std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * s)));
}

const ShaderSource& SceneTarget::shader() {
    static const ShaderSource s{"stretch", shaderSource("outline").vertex, kStretchFragment};
    return s;
}

bool SceneTarget::begin(int w, int h, float scale, ShaderDialect dialect, std::string* error) {
    GLint outer = 0;
    gl::GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &outer);
    outer_ = outer;
    windowW_ = w;
    windowH_ = h;
    if (!program_) {
        program_ = compileProgram(shader(), dialect, error);
        if (!program_) return false;
        location_ = gl::GetUniformLocation(program_, "uScene");
        // The triangle comes from gl_VertexID, so this array stays empty; a core profile still
        // refuses to draw with none bound.
        gl::GenVertexArrays(1, &vao_);
    }
    int sw = 0, sh = 0;
    scaledSize(w, h, scale, &sw, &sh);
    if (!fbo_ || sw != width_ || sh != height_) {
        if (!fbo_) {
            gl::GenFramebuffers(1, &fbo_);
            gl::GenTextures(1, &color_);
            gl::GenTextures(1, &depth_);
        }
        gl::BindTexture(GL_TEXTURE_2D, color_);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sw, sh, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        textureParams(GL_LINEAR);
        gl::BindTexture(GL_TEXTURE_2D, depth_);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, sw, sh, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                       nullptr);
        textureParams(GL_NEAREST);
        gl::BindTexture(GL_TEXTURE_2D, 0);
        gl::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth_, 0);
        const GLenum status = gl::CheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            // Rebound before release, because deleting a bound framebuffer makes GL fall back to
            // framebuffer 0, which need not be the outer one.
            gl::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(outer_));
            release();
            if (error)
                *error =
                    "the scaled 3D view's framebuffer is incomplete (status " + std::to_string(status) + ")";
            return false;
        }
        width_ = sw;
        height_ = sh;
    }
    gl::BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl::Viewport(0, 0, width_, height_);
    return true;
}

void SceneTarget::present() {
    gl::BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(outer_));
    gl::Viewport(0, 0, windowW_, windowH_);
    // The scene's passes may leave any of this state set; blending, culling, a scissor or masked
    // colour would spoil the stretched picture.
    gl::Disable(GL_DEPTH_TEST);
    gl::Disable(GL_CULL_FACE);
    gl::Disable(GL_BLEND);
    gl::Disable(GL_SCISSOR_TEST);
    gl::DepthMask(GL_TRUE);
    gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::UseProgram(program_);
    gl::ActiveTexture(GL_TEXTURE0);
    gl::BindTexture(GL_TEXTURE_2D, color_);
    gl::Uniform1i(location_, 0);
    gl::BindVertexArray(vao_);
    gl::DrawArrays(GL_TRIANGLES, 0, 3);
    gl::BindVertexArray(0);
    gl::BindTexture(GL_TEXTURE_2D, 0);
    gl::UseProgram(0);
    gl::Enable(GL_DEPTH_TEST);
}

void SceneTarget::release() {
    if (fbo_) gl::DeleteFramebuffers(1, &fbo_);
    if (color_) gl::DeleteTextures(1, &color_);
    if (depth_) gl::DeleteTextures(1, &depth_);
    if (vao_) gl::DeleteVertexArrays(1, &vao_);
    if (program_) gl::DeleteProgram(program_);
    // Zeroed names make a second call harmless and tell begin to build everything again.
    fbo_ = color_ = depth_ = vao_ = program_ = 0;
    location_ = -1;
    width_ = height_ = 0;
}

}  // namespace mewo::platform::render
