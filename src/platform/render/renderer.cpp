#include "platform/render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/core/engine_internal.h"
#include "platform/physics/physics.h"
#include "platform/render/anim_bridge.h"
#include "platform/render/components.h"
#include "platform/render/gl.h"
#include "platform/render/mesh_data.h"
#include "platform/render/occlusion.h"
#include "platform/render/pose.h"

namespace mewo::platform::render {

namespace {

constexpr int kMeshCount = 8;
constexpr int kBoxMesh = static_cast<int>(PrimitiveMesh::Box);
constexpr int kInstanceFloats = 20;  // model matrix, then scale xyz and a seed
constexpr int kParticleFloats = 12;
constexpr float kShadowRadius = 22;
// The sun's shadow box moves in steps of an eighth of its map, so it stays put while the view
// turns or walks a little and the map of what stands still can be kept.
constexpr int kShadowSteps = 8;
// A shadow caster whose transform, mesh and presence have not changed for this many frames is
// drawn into the kept map of still things; the others are drawn over a copy of it each frame.
constexpr std::uint64_t kStillFrames = 30;
// The longest the view's pass waits for the shadow map to be drawn (then the driver syncs itself).
constexpr GLuint64 kShadowWaitNs = 1'000'000'000;

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    Vector3 centre{0};
    float radius = 0;      // bounding sphere around `centre`
    float halfHeight = 0;  // along y, where a posed part turns about its end
    bool twoSided = false;
};

class Program {
  public:
    GLuint id = 0;
    std::uint64_t frame = 0;  // the frame whose view and light are set in it
    GLint u(const char* name) {
        auto it = locations_.find(name);
        if (it != locations_.end()) return it->second;
        const GLint l = gl::GetUniformLocation(id, name);
        locations_.emplace(name, l);
        return l;
    }
    void use() const { gl::UseProgram(id); }
    void mat4(const char* n, const glm::mat4& m) { gl::UniformMatrix4fv(u(n), 1, GL_FALSE, &m[0][0]); }
    void vec3(const char* n, const Vector3& v) { gl::Uniform3f(u(n), v.x, v.y, v.z); }
    void vec4(const char* n, const Color& c) { gl::Uniform4f(u(n), c.r, c.g, c.b, c.a); }
    void vec2(const char* n, float x, float y) { gl::Uniform2f(u(n), x, y); }
    void f(const char* n, float v) { gl::Uniform1f(u(n), v); }
    void i(const char* n, int v) { gl::Uniform1i(u(n), v); }

  private:
    std::unordered_map<std::string, GLint> locations_;
};

struct Item {
    glm::mat4 model;
    const Material* material;
    const GameObject* owner;
    int mesh;
    bool castShadows;
    int outline;  // index into the frame's outlines, or -1
    float distance = 0;
    Vector3 centre{0};  // of the bounding sphere in the world
    float radius = 0;
    bool visible = false;
    int shadowMesh = 0;  // the mesh it casts its shadow with
};

// A depth texture and the framebuffer that draws into it.
struct DepthTarget {
    GLuint fbo = 0, tex = 0;
};

struct PoseContext {
    bool active = false;
    Motion motion = Motion::Idle;
    float normalizedTime = 0;
    const GameObject* root = nullptr;
    bool partPosed = false;  // a part above this one already carries the pose
};

Vector3 toVec(const Color& c) {
    return {c.r, c.g, c.b};
}

const Material& defaultMaterial() {
    static const Material m = [] {
        Material d;
        d.name = "default";
        d.color = {0.72f, 0.72f, 0.74f, 1};
        return d;
    }();
    return m;
}

std::array<glm::vec4, 6> frustumPlanes(const glm::mat4& vp) {
    std::array<glm::vec4, 6> p;
    const glm::mat4 m = glm::transpose(vp);
    p[0] = m[3] + m[0];
    p[1] = m[3] - m[0];
    p[2] = m[3] + m[1];
    p[3] = m[3] - m[1];
    p[4] = m[3] + m[2];
    p[5] = m[3] - m[2];
    for (auto& q : p) q /= glm::length(Vector3(q));
    return p;
}

bool sphereVisible(const std::array<glm::vec4, 6>& planes, const Vector3& c, float r) {
    for (const auto& p : planes)
        if (glm::dot(Vector3(p), c) + p.w < -r) return false;
    return true;
}

float maxScale(const glm::mat4& m) {
    return std::max({glm::length(Vector3(m[0])), glm::length(Vector3(m[1])), glm::length(Vector3(m[2]))});
}

std::uint64_t hashBytes(std::uint64_t h, const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
    return h;
}

float seedOf(const void* p) {
    auto v = reinterpret_cast<std::uintptr_t>(p);
    v ^= v >> 17;
    v *= 0xed5ad4bbu;
    v ^= v >> 11;
    return static_cast<float>(v % 1000) / 1000.0f;
}

}  // namespace

struct Renderer::Impl {
    ShaderDialect dialect = ShaderDialect::Desktop330;
    // The lit program once per surface pattern (index: the Pattern's number).
    std::array<Program, kPatternCount> lit;
    std::array<bool, kPatternCount> litRefused{};
    Program depth, outline, sky, particles, lines;
    // Every primitive at every level of detail: index kind * kDetailLevels + detail.
    std::array<GpuMesh, kMeshCount * kDetailLevels> meshes;
    // The instances of the shadow pass and of the view's passes: the shadow pass is drawn before
    // the view's instances are gathered, so its stream is a buffer of its own.
    GLuint instanceVbo = 0, shadowInstanceVbo = 0;
    GLuint emptyVao = 0;
    GLuint particleVao = 0, particleCornerVbo = 0, particleVbo = 0;
    GLuint lineVao = 0, lineVbo = 0;
    // The casters that stand still, kept between frames, and that map with the moving ones drawn
    // over it; the lit pass samples whichever holds every caster this frame.
    DepthTarget stillShadow, shadowMap;
    int shadowSize = 2048;
    bool keepStillShadows = true;
    std::uint64_t stillKey = 0;  // what the kept map shows: the light box and the still casters
    bool stillDrawn = false;
    struct Still {
        glm::mat4 model{1};
        int mesh = 0;
        std::uint64_t since = 0;  // the frame it last changed
        std::uint64_t seen = 0;   // the last frame it was a caster in the box
    };
    std::unordered_map<const GameObject*, Still> still;
    Occlusion occlusion;
    GLuint maskFbo = 0, maskTex = 0;
    int maskW = 0, maskH = 0;
    // The framebuffer the frame is drawn into: the window's, or the scaled 3D view's.
    GLuint frameFbo = 0;
    RenderStats stats;

    // Per frame, kept for their capacity.
    std::vector<Item> items;
    std::vector<OutlineLook> outlines;
    std::vector<ParticleInstance> parts;
    std::vector<LineStrip> strips;
    std::vector<float> instances, shadowInstances;
    GLuint drawnInstances = 0;  // the buffer drawInstances reads: instanceVbo or shadowInstanceVbo
    std::vector<float> particleData;
    std::vector<float> lineData;
    std::vector<int> order;
    double seconds = 0;
    // What every lit program is given once a frame.
    struct FrameLight {
        glm::mat4 viewProj{1}, lightViewProj{1};
        Vector3 lightDir{0}, sun{0}, skyAmbient{0}, groundAmbient{0}, eye{0}, fogColor{0};
        bool shadows = false;
        float shadowStrength = 0;
    } frameLight;
    std::uint64_t frameNumber = 0;

    ~Impl() {
        for (auto& m : meshes) {
            if (m.vao) gl::DeleteVertexArrays(1, &m.vao);
            if (m.vbo) gl::DeleteBuffers(1, &m.vbo);
            if (m.ibo) gl::DeleteBuffers(1, &m.ibo);
        }
        GLuint buffers[] = {instanceVbo, shadowInstanceVbo, particleCornerVbo, particleVbo, lineVbo};
        for (GLuint b : buffers)
            if (b) gl::DeleteBuffers(1, &b);
        GLuint vaos[] = {emptyVao, particleVao, lineVao};
        for (GLuint v : vaos)
            if (v) gl::DeleteVertexArrays(1, &v);
        for (DepthTarget* t : {&stillShadow, &shadowMap}) {
            if (t->fbo) gl::DeleteFramebuffers(1, &t->fbo);
            if (t->tex) gl::DeleteTextures(1, &t->tex);
        }
        if (maskFbo) gl::DeleteFramebuffers(1, &maskFbo);
        if (maskTex) gl::DeleteTextures(1, &maskTex);
        for (Program& p : lit)
            if (p.id) gl::DeleteProgram(p.id);
        for (Program* p : {&depth, &outline, &sky, &particles, &lines})
            if (p->id) gl::DeleteProgram(p->id);
    }

    // The lit program of a pattern, built the first time something shows that pattern: each
    // linked program keeps memory in the driver, and a scene rarely shows every pattern. One the
    // driver refuses is said once and its surfaces drawn plain.
    Program& litProgram(std::size_t pattern) {
        if (pattern >= lit.size()) pattern = 0;
        Program& p = lit[pattern];
        if (p.id || pattern == 0) return p;
        if (!litRefused[pattern]) {
            std::string error;
            p.id = compileProgram(shaderSource("lit"), dialect, &error,
                                  patternDefine(static_cast<int>(pattern)));
            if (p.id) {
                ++stats.programsBuilt;
                return p;
            }
            litRefused[pattern] = true;
            Log::error("[render] the " + std::string(patternName(static_cast<Pattern>(pattern))) +
                       " pattern: " + error + "; its surfaces are drawn plain");
        }
        return lit[0];
    }

    bool build(std::string* error) {
        lit[0].id = compileProgram(shaderSource("lit"), dialect, error, patternDefine(0));
        if (!lit[0].id) return false;
        for (auto [prog, name] : {std::pair{&depth, "depth"},
                                  {&outline, "outline"},
                                  {&sky, "sky"},
                                  {&particles, "particles"},
                                  {&lines, "lines"}}) {
            prog->id = compileProgram(shaderSource(name), dialect, error);
            if (!prog->id) return false;
        }
        gl::GenBuffers(1, &instanceVbo);
        gl::GenBuffers(1, &shadowInstanceVbo);
        for (int i = 0; i < kMeshCount; ++i)
            for (int d = 0; d < kDetailLevels; ++d) uploadMesh(static_cast<PrimitiveMesh>(i), d);
        gl::GenVertexArrays(1, &emptyVao);

        // Particles: one quad's corners, then the per-particle stream.
        gl::GenVertexArrays(1, &particleVao);
        gl::BindVertexArray(particleVao);
        const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f};
        gl::GenBuffers(1, &particleCornerVbo);
        gl::BindBuffer(GL_ARRAY_BUFFER, particleCornerVbo);
        gl::BufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        gl::GenBuffers(1, &particleVbo);
        gl::BindBuffer(GL_ARRAY_BUFFER, particleVbo);
        for (int a = 0; a < 3; ++a) {
            gl::EnableVertexAttribArray(static_cast<GLuint>(1 + a));
            gl::VertexAttribPointer(
                static_cast<GLuint>(1 + a), 4, GL_FLOAT, GL_FALSE, kParticleFloats * sizeof(float),
                reinterpret_cast<void*>(static_cast<std::uintptr_t>(a * 4 * sizeof(float))));
            gl::VertexAttribDivisor(static_cast<GLuint>(1 + a), 1);
        }

        gl::GenVertexArrays(1, &lineVao);
        gl::BindVertexArray(lineVao);
        gl::GenBuffers(1, &lineVbo);
        gl::BindBuffer(GL_ARRAY_BUFFER, lineVbo);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 7 * sizeof(float), nullptr);
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, 7 * sizeof(float),
                                reinterpret_cast<void*>(3 * sizeof(float)));
        gl::BindVertexArray(0);

        return makeShadowTarget(stillShadow, error) && makeShadowTarget(shadowMap, error);
    }

    void uploadMesh(PrimitiveMesh kind, int detail) {
        GpuMesh& g = meshes[static_cast<std::size_t>(static_cast<int>(kind) * kDetailLevels + detail)];
        const MeshData d = buildPrimitive(kind, detail);
        if (d.vertices.empty()) return;
        g.centre = (d.min + d.max) * 0.5f;
        for (auto& v : d.vertices) g.radius = std::max(g.radius, glm::length(v.position - g.centre));
        g.halfHeight = (d.max.y - d.min.y) * 0.5f;
        g.twoSided =
            kind == PrimitiveMesh::Plane || kind == PrimitiveMesh::Quad || kind == PrimitiveMesh::Disc;
        g.indexCount = static_cast<GLsizei>(d.indices.size());
        gl::GenVertexArrays(1, &g.vao);
        gl::BindVertexArray(g.vao);
        gl::GenBuffers(1, &g.vbo);
        gl::BindBuffer(GL_ARRAY_BUFFER, g.vbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(d.vertices.size() * sizeof(Vertex)),
                       d.vertices.data(), GL_STATIC_DRAW);
        gl::EnableVertexAttribArray(0);
        gl::VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
        gl::EnableVertexAttribArray(1);
        gl::VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                                reinterpret_cast<void*>(sizeof(Vector3)));
        gl::GenBuffers(1, &g.ibo);
        gl::BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
        gl::BufferData(GL_ELEMENT_ARRAY_BUFFER,
                       static_cast<GLsizeiptr>(d.indices.size() * sizeof(std::uint32_t)), d.indices.data(),
                       GL_STATIC_DRAW);
        for (GLuint a = 2; a <= 6; ++a) {
            gl::EnableVertexAttribArray(a);
            gl::VertexAttribDivisor(a, 1);
        }
        gl::BindVertexArray(0);
    }

    bool makeShadowTarget(DepthTarget& t, std::string* error) {
        gl::GenTextures(1, &t.tex);
        gl::BindTexture(GL_TEXTURE_2D, t.tex);
        // 16 bits resolve 2.5 mm over the box's 160 m of depth, far finer than the shadow bias.
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, shadowSize, shadowSize, 0, GL_DEPTH_COMPONENT,
                       GL_UNSIGNED_SHORT, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        gl::GenFramebuffers(1, &t.fbo);
        gl::BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.tex, 0);
        const GLenum none = GL_NONE;
        gl::DrawBuffers(1, &none);
        gl::ReadBuffer(GL_NONE);
        const bool ok = gl::CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
        if (!ok && error) *error = "the shadow map target is not supported";
        return ok;
    }

    void ensureMask(int w, int h) {
        if (maskTex && w == maskW && h == maskH) return;
        if (!maskTex) {
            gl::GenTextures(1, &maskTex);
            gl::GenFramebuffers(1, &maskFbo);
        }
        maskW = w;
        maskH = h;
        gl::BindTexture(GL_TEXTURE_2D, maskTex);
        gl::TexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, nullptr);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl::BindFramebuffer(GL_FRAMEBUFFER, maskFbo);
        gl::FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, maskTex, 0);
        gl::BindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    // ---- collection ------------------------------------------------------------------------
    // A body the physics moves is drawn between its fixed steps, so it moves in every frame: the
    // move from the step's pose to the drawn one, made in the world, goes before the matrix its
    // transform has under its parents. The physics moves a body in the world whatever its parents
    // do, so a piece knocked loose on a shelf is drawn between steps as a root body is.
    static glm::mat4 drawnParentWorld(const Transform& t, const glm::mat4& parentWorld) {
        Vector3 at;
        Quaternion turn;
        if (!Physics::DrawnPose(t, at, turn)) return parentWorld;
        const glm::mat4 stepParent = t.parent() ? t.parent()->localToWorldMatrix() : glm::mat4(1);
        return glm::translate(glm::mat4(1), at) * glm::mat4_cast(turn * glm::conjugate(t.rotation())) *
               glm::translate(glm::mat4(1), -t.position()) * stepParent;
    }

    // `parentWorld` is null for a root.
    void collect(GameObject& obj, const glm::mat4* parentWorld, PoseContext pose, int outlineIndex) {
        if (!obj.activeInHierarchy() || obj.pendingDestroy()) return;
        const Transform& t = obj.transform();
        // Most objects (puddles by the thousand, walls, furniture) carry nothing but their
        // transform and mesh: no animator, outline, particles or line to look up.
        // A renderer is told by its registered type first: a cast across the game's libraries
        // compares type names, ten thousand times a frame.
        static const TypeInfo* const rendererType = &Registry::get<MeshRenderer>();
        MeshRenderer* mr = nullptr;
        bool meshOnly = true;
        for (const auto& c : obj.components()) {
            if (c.get() == &t) continue;
            if (!mr) {
                if (&c->type() == rendererType) {
                    mr = static_cast<MeshRenderer*>(c.get());
                    continue;
                }
                if (auto* m = dynamic_cast<MeshRenderer*>(c.get())) {
                    mr = m;
                    continue;
                }
            }
            meshOnly = false;
        }
        if (mr && !mr->enabled()) mr = nullptr;

        if (auto st = meshOnly ? std::nullopt : animatorStateOf(obj)) {
            pose.active = true;
            pose.motion = motionForState(st->state);
            // A paw's attack is its swipe.
            std::string lowerName = obj.name;
            for (char& c : lowerName) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (pose.motion == Motion::Attack && lowerName.find("paw") != std::string::npos)
                pose.motion = Motion::Swipe;
            pose.normalizedTime = st->normalizedTime;
            pose.root = &obj;
            pose.partPosed = false;
        }

        // The rotation with the position in its last column is the product of the two, number for
        // number (the identity's and the translation's other terms add only zeros).
        glm::mat4 local = glm::mat4_cast(t.localRotation());
        local[3] = glm::vec4(t.localPosition(), 1);
        if (pose.active) {
            const PartRole role = &obj == pose.root ? PartRole::Root
                                  : pose.partPosed  ? PartRole::Other
                                                    : roleForName(obj.name);
            if (role != PartRole::Other) {
                const PartPose pp =
                    poseFor(pose.motion, role, pose.normalizedTime, static_cast<float>(seconds));
                if (!pp.identity()) {
                    const float hh =
                        mr ? meshes[static_cast<std::size_t>(static_cast<int>(mr->mesh) * kDetailLevels)]
                                 .halfHeight
                           : 0.5f;
                    float end = 0;  // limbs and tails turn about their top end, a head about its neck
                    if (role == PartRole::Head)
                        end = -1;
                    else if (role != PartRole::Root)
                        end = 1;
                    const Vector3 pivot(0, end * hh * t.localScale().y, 0);
                    local = glm::translate(glm::mat4(1), t.localPosition() + pp.offset) *
                            glm::mat4_cast(t.localRotation()) * glm::translate(glm::mat4(1), pivot) *
                            glm::mat4_cast(pp.rotation) * glm::translate(glm::mat4(1), -pivot);
                }
                if (role != PartRole::Root) pose.partPosed = true;
            }
        }
        // The parents' matrix, then the scale as its columns: the same numbers as multiplying by
        // the scale's diagonal matrix. A root that carries only its mesh (puddles by the
        // thousand) needs no product at all.
        glm::mat4 world = local;
        if (!meshOnly)
            world = drawnParentWorld(t, parentWorld ? *parentWorld : glm::mat4(1)) * local;
        else if (parentWorld)
            world = *parentWorld * local;
        const Vector3 scale = t.localScale();
        world[0] *= scale.x;
        world[1] *= scale.y;
        world[2] *= scale.z;

        if (auto o = meshOnly ? std::nullopt : outlineOf(obj)) {
            outlines.push_back(*o);
            outlineIndex = static_cast<int>(outlines.size() - 1);
        }
        if (mr && mr->mesh != PrimitiveMesh::None) {
            const Material* m = mr->effectiveMaterial();
            items.push_back({world, m ? m : &defaultMaterial(), &obj,
                             static_cast<int>(mr->mesh) * kDetailLevels, mr->castShadows, outlineIndex});
        }
        if (!meshOnly) {
            particlesOf(obj, parts);
            linesOf(obj, strips);
        }
        for (Transform* c : t.children()) collect(c->gameObject(), &world, pose, outlineIndex);
    }

    static void appendInstance(std::vector<float>& into, const Item& it) {
        const float* m = &it.model[0][0];
        into.insert(into.end(), m, m + 16);
        into.push_back(glm::length(Vector3(it.model[0])));
        into.push_back(glm::length(Vector3(it.model[1])));
        into.push_back(glm::length(Vector3(it.model[2])));
        into.push_back(seedOf(it.owner));
    }

    void upload(GLuint buffer, const std::vector<float>& data) {
        gl::BindBuffer(GL_ARRAY_BUFFER, buffer);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                       GL_STREAM_DRAW);
        drawnInstances = buffer;
    }

    void drawInstances(int mesh, int first, int count) {
        const GpuMesh& g = meshes[static_cast<std::size_t>(mesh)];
        if (!g.vao || count <= 0) return;
        gl::BindVertexArray(g.vao);
        gl::BindBuffer(GL_ARRAY_BUFFER, drawnInstances);
        const auto base = static_cast<std::uintptr_t>(first) * kInstanceFloats * sizeof(float);
        for (GLuint a = 0; a < 5; ++a)
            gl::VertexAttribPointer(2 + a, 4, GL_FLOAT, GL_FALSE, kInstanceFloats * sizeof(float),
                                    reinterpret_cast<void*>(base + a * 4 * sizeof(float)));
        gl::DrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, count);
        ++stats.drawCalls;
    }

    // The lit program of the material's pattern, in use and with this frame's light and view set.
    void useMaterial(const Material& m) {
        Program& p = litProgram(static_cast<std::size_t>(m.pattern));
        p.use();
        if (p.frame != frameNumber) {
            p.frame = frameNumber;
            const FrameLight& f = frameLight;
            p.mat4("uViewProj", f.viewProj);
            p.mat4("uLightViewProj", f.lightViewProj);
            p.vec3("uLightDir", f.lightDir);
            p.vec3("uLightColor", f.sun);
            p.vec3("uSkyAmbient", f.skyAmbient);
            p.vec3("uGroundAmbient", f.groundAmbient);
            p.vec3("uCameraPos", f.eye);
            p.i("uShadows", f.shadows ? 1 : 0);
            p.f("uShadowStrength", f.shadowStrength);
            p.vec2("uShadowTexel", 1.0f / static_cast<float>(shadowSize),
                   1.0f / static_cast<float>(shadowSize));
            p.vec3("uFogColor", f.fogColor);
            p.f("uFogDensity", 0.006f);
            p.i("uShadowMap", 0);
        }
        p.vec4("uColor", m.color);
        p.vec4("uColor2", m.color2);
        p.vec4("uColor3", m.color3);
        p.f("uScale", m.scale);
        p.vec3("uEmission", toVec(m.emission));
        p.f("uShininess", m.shininess);
    }

    // Whether the item's caster has been in the box with the same transform and mesh for
    // kStillFrames (and notes it).
    bool standsStill(const Item& it) {
        auto [at, fresh] = still.try_emplace(it.owner);
        Still& s = at->second;
        if (fresh || s.seen + 1 != frameNumber || s.mesh != it.shadowMesh || s.model != it.model) {
            s.model = it.model;
            s.mesh = it.shadowMesh;
            s.since = frameNumber;
        }
        s.seen = frameNumber;
        return frameNumber - s.since >= kStillFrames;
    }

    void setCulling(int mesh) {
        if (meshes[static_cast<std::size_t>(mesh)].twoSided)
            gl::Disable(GL_CULL_FACE);
        else
            gl::Enable(GL_CULL_FACE);
    }

    // ---- the frame ---------------------------------------------------------------------------
    void render(int width, int height) {
        const int programsBuilt = stats.programsBuilt;
        stats = {};
        stats.programsBuilt = programsBuilt;
        ++frameNumber;
        items.clear();
        outlines.clear();
        parts.clear();
        strips.clear();
        instances.clear();
        shadowInstances.clear();

        Engine& e = Engine::get();
        for (const auto* roots : {&e.sceneRoots(), &e.persistentRoots()})
            for (GameObject* r : *roots) collect(*r, nullptr, {}, -1);
        stats.objects = static_cast<int>(items.size());

        Camera* cam = Camera::active();
        GLint bound = 0;
        gl::GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        frameFbo = static_cast<GLuint>(bound);
        gl::Viewport(0, 0, width, height);
        gl::BindFramebuffer(GL_FRAMEBUFFER, frameFbo);
        gl::DepthMask(GL_TRUE);
        gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl::Disable(GL_SCISSOR_TEST);
        if (!cam) {
            // A UI-only scene: a quiet backdrop under the panels.
            gl::ClearColor(0.08f, 0.07f, 0.1f, 1);
            gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            return;
        }
        stats.camera = true;
        const float aspect = height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1;

        Vector3 eye = cam->transform().position();
        Quaternion look = cam->transform().rotation();
        if (thirdPersonView) {
            const Vector3 fwd = look * Vector3(0, 0, 1);
            const Vector3 target = eye + fwd * 1.5f;
            eye = eye - fwd * 3.2f + Vector3(0, 1.4f, 0);
            look = lookRotation(target - eye);
        }
        const glm::mat4 view = glm::scale(glm::mat4(1), Vector3(1, 1, -1)) *
                               glm::inverse(glm::translate(glm::mat4(1), eye) * glm::mat4_cast(look));
        const glm::mat4 proj = cam->projectionMatrix(aspect);
        const glm::mat4 viewProj = proj * view;
        const auto planes = frustumPlanes(viewProj);
        const Vector3 forward = look * Vector3(0, 0, 1);

        // Light.
        Light* light = Light::active();
        Vector3 lightDir = glm::normalize(eulerToQuat({52, 35, 0}) * Vector3(0, 0, 1));
        Color lightColor{1, 0.96f, 0.9f, 1};
        float intensity = 1;
        Color ambient{0.42f, 0.45f, 0.52f, 1};
        bool shadows = shadowsEnabled;
        float shadowStrength = 0.8f;
        if (light) {
            lightDir = glm::normalize(light->transform().forward());
            lightColor = light->color;
            intensity = light->intensity;
            ambient = light->ambientColor;
            shadows = light->shadows && shadowsEnabled;
            shadowStrength = std::clamp(light->shadowStrength, 0.0f, 1.0f);
        }
        const Vector3 sun = toVec(lightColor) * intensity;
        const Vector3 skyAmbient = toVec(ambient);
        const Vector3 groundAmbient = skyAmbient * Vector3(0.55f, 0.5f, 0.45f);

        // Shadow light space: a box around the part of the view nearest the eye, moved in steps
        // of whole texels so shadows do not crawl as the camera moves, and coarse ones so the
        // map of still things can be kept while the view moves about.
        glm::mat4 lightViewProj(1);
        Vector3 shadowCentre = eye + forward * (kShadowRadius * 0.45f);
        {
            const Vector3 up = std::abs(lightDir.y) > 0.99f ? Vector3(0, 0, 1) : Vector3(0, 1, 0);
            glm::mat4 lv = glm::lookAt(Vector3(0), lightDir, up);
            glm::vec4 c = lv * glm::vec4(shadowCentre, 1);
            const float step = 2 * kShadowRadius / static_cast<float>(kShadowSteps);
            c.x = std::round(c.x / step) * step;
            c.y = std::round(c.y / step) * step;
            c.z = std::round(c.z / step) * step;
            shadowCentre = Vector3(glm::inverse(lv) * c);
            lv = glm::lookAt(shadowCentre - lightDir * 80.0f, shadowCentre, up);
            const glm::mat4 lp =
                glm::ortho(-kShadowRadius, kShadowRadius, -kShadowRadius, kShadowRadius, 0.5f, 160.0f);
            lightViewProj = lp * lv;
        }
        const auto lightPlanes = frustumPlanes(lightViewProj);
        // Screen size in pixels of a bounding sphere, and the level of detail it is drawn at.
        const float pixelsPerUnit = proj[1][1] * static_cast<float>(height) * 0.5f;
        auto screenSize = [&](const Vector3& c, float r) {
            return r / std::max(glm::length(c - eye), 0.01f) * pixelsPerUnit;
        };
        auto detailFor = [](float onScreen) { return onScreen > 60 ? 0 : onScreen > 14 ? 1 : 2; };

        // Instance streams: shadow casters by mesh, opaque by mesh and material, transparent back
        // to front, outlined objects by outline.
        struct Draw {
            int mesh;
            const Material* material;
            int first, count;
            float nearest;
        };
        std::vector<Draw> opaqueDraws, transparentDraws;
        std::vector<std::pair<int, Draw>> outlineDraws;
        auto emit = [&](std::vector<Draw>& out, const std::vector<int>& idx, bool byMaterial,
                        int Item::*meshOf = &Item::mesh, std::vector<float>* into = nullptr) {
            std::vector<float>& stream = into ? *into : instances;
            for (int i : idx) {
                const Item& it = items[static_cast<std::size_t>(i)];
                const int mesh = it.*meshOf;
                const int first = static_cast<int>(stream.size() / kInstanceFloats);
                appendInstance(stream, it);
                if (!out.empty() && out.back().mesh == mesh &&
                    (!byMaterial || out.back().material == it.material) &&
                    out.back().first + out.back().count == first) {
                    ++out.back().count;
                    out.back().nearest = std::min(out.back().nearest, it.distance);
                } else {
                    out.push_back({mesh, it.material, first, 1, it.distance});
                }
            }
        };
        // Casters: those still since kStillFrames go to the kept map, redrawn only when that set
        // or the light box changes; the moving ones are drawn over a copy of it every frame.
        std::vector<Draw> stillDraws, movingDraws;
        bool redrawStill = false;
        if (shadows) {
            std::vector<int> moving;
            order.clear();
            std::uint64_t key = hashBytes(0x9e3779b97f4a7c15ull, &lightViewProj, sizeof lightViewProj);
            for (int i = 0; i < static_cast<int>(items.size()); ++i) {
                Item& it = items[static_cast<std::size_t>(i)];
                if (!it.castShadows) continue;
                const int base = it.mesh - it.mesh % kDetailLevels;
                const GpuMesh& g = meshes[static_cast<std::size_t>(base)];
                const float r = g.radius * maxScale(it.model);
                const Vector3 c = Vector3(it.model * glm::vec4(g.centre, 1));
                if (!sphereVisible(lightPlanes, c, r)) continue;
                // Still casters at full detail (the view's level of detail changes as it walks,
                // which would redraw the kept map); moving ones, drawn every frame, at the view's.
                // Noted even while the kept map is off, so turning it back on finds what stood.
                it.mesh = base + detailFor(screenSize(c, r));
                it.shadowMesh = base;
                const bool isStill = standsStill(it);
                if (!isStill) it.shadowMesh = it.mesh;
                if (isStill && keepStillShadows) {
                    order.push_back(i);
                    key = hashBytes(key, &it.owner, sizeof it.owner);
                    key = hashBytes(key, &it.shadowMesh, sizeof it.shadowMesh);
                    key = hashBytes(key, &it.model, sizeof it.model);
                } else {
                    moving.push_back(i);
                }
            }
            if (frameNumber % 64 == 0)
                std::erase_if(still, [&](const auto& s) { return s.second.seen != frameNumber; });
            auto byMesh = [&](int a, int b) {
                return items[static_cast<std::size_t>(a)].shadowMesh <
                       items[static_cast<std::size_t>(b)].shadowMesh;
            };
            redrawStill = keepStillShadows && (!stillDrawn || key != stillKey);
            if (redrawStill) {
                std::sort(order.begin(), order.end(), byMesh);
                emit(stillDraws, order, false, &Item::shadowMesh, &shadowInstances);
                stillKey = key;
                stillDrawn = true;
            }
            std::sort(moving.begin(), moving.end(), byMesh);
            emit(movingDraws, moving, false, &Item::shadowMesh, &shadowInstances);
            stats.shadowCasters = static_cast<int>(order.size() + moving.size());
            stats.shadowMoving = static_cast<int>(moving.size());
            for (const Draw& d : movingDraws)
                stats.shadowMovingTriangles +=
                    d.count * meshes[static_cast<std::size_t>(d.mesh)].indexCount / 3;
            stats.shadowStillRedrawn = redrawStill;
        }
        // ---- shadow pass ----
        // Drawn before the view's instances are gathered: the driver rasterises it meanwhile.
        upload(shadowInstanceVbo, shadowInstances);
        gl::Enable(GL_DEPTH_TEST);
        gl::DepthFunc(GL_LEQUAL);
        gl::Disable(GL_BLEND);
        gl::FrontFace(GL_CW);
        GLuint shadowTex = stillShadow.tex;
        GLsync shadowsDrawn = nullptr;
        if (shadows) {
            gl::Viewport(0, 0, shadowSize, shadowSize);
            gl::Disable(GL_CULL_FACE);
            gl::Enable(GL_POLYGON_OFFSET_FILL);
            gl::PolygonOffset(1.5f, 3.0f);
            depth.use();
            depth.mat4("uViewProj", lightViewProj);
            if (redrawStill) {
                gl::BindFramebuffer(GL_FRAMEBUFFER, stillShadow.fbo);
                gl::Clear(GL_DEPTH_BUFFER_BIT);
                for (auto& d : stillDraws) drawInstances(d.mesh, d.first, d.count);
            }
            if (!keepStillShadows) {
                // Every caster drawn afresh, leaving the kept map as it was.
                gl::BindFramebuffer(GL_FRAMEBUFFER, shadowMap.fbo);
                gl::Clear(GL_DEPTH_BUFFER_BIT);
                for (auto& d : movingDraws) drawInstances(d.mesh, d.first, d.count);
                shadowTex = shadowMap.tex;
            } else if (!movingDraws.empty()) {
                gl::BindFramebuffer(GL_READ_FRAMEBUFFER, stillShadow.fbo);
                gl::BindFramebuffer(GL_DRAW_FRAMEBUFFER, shadowMap.fbo);
                gl::BlitFramebuffer(0, 0, shadowSize, shadowSize, 0, 0, shadowSize, shadowSize,
                                    GL_DEPTH_BUFFER_BIT, GL_NEAREST);
                gl::BindFramebuffer(GL_FRAMEBUFFER, shadowMap.fbo);
                for (auto& d : movingDraws) drawInstances(d.mesh, d.first, d.count);
                shadowTex = shadowMap.tex;
            }
            gl::Disable(GL_POLYGON_OFFSET_FILL);
            if (waitForShadows && (redrawStill || shadowTex == shadowMap.tex)) {
                // Making the fence sends the shadow pass to the rasteriser.
                shadowsDrawn = gl::FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
            }
            gl::BindFramebuffer(GL_FRAMEBUFFER, frameFbo);
            gl::Viewport(0, 0, width, height);
        }

        // Visibility and distances, while the shadow pass is rasterised.
        bool occluding = false;
        for (auto& it : items) {
            const int base = it.mesh - it.mesh % kDetailLevels;
            const GpuMesh& g = meshes[static_cast<std::size_t>(base)];
            const Vector3 c = Vector3(it.model * glm::vec4(g.centre, 1));
            const float r = g.radius * maxScale(it.model);
            it.distance = glm::dot(c - eye, forward);
            const float onScreen = screenSize(c, r);
            it.mesh = base + detailFor(onScreen);
            // Smaller than a pixel: nothing to see, however many there are.
            it.visible = onScreen >= 0.5f && sphereVisible(planes, c, r);
            it.centre = c;
            it.radius = r;
            // Boxes big on screen cover what lies behind them.
            if (occlusionCulling && it.visible && onScreen > 20 && it.mesh / kDetailLevels == kBoxMesh &&
                !it.material->transparent()) {
                if (!occluding) occlusion.begin(viewProj, eye, cam->nearClipPlane);
                occluding = true;
                occlusion.addBox(it.model);
            }
        }
        for (auto& it : items) {
            if (occluding && it.visible && occlusion.hidden(it.centre, it.radius, it.distance)) {
                it.visible = false;
                ++stats.occluded;
            }
            if (it.visible)
                ++stats.drawn;
            else
                ++stats.culled;
        }

        order.clear();
        std::vector<int> transparent;
        for (int i = 0; i < static_cast<int>(items.size()); ++i) {
            const Item& it = items[static_cast<std::size_t>(i)];
            if (!it.visible) continue;
            (it.material->transparent() ? transparent : order).push_back(i);
        }
        std::sort(order.begin(), order.end(), [&](int a, int b) {
            const Item& x = items[static_cast<std::size_t>(a)];
            const Item& y = items[static_cast<std::size_t>(b)];
            return x.mesh != y.mesh ? x.mesh < y.mesh : std::less<const Material*>()(x.material, y.material);
        });
        emit(opaqueDraws, order, true);
        stats.batches = static_cast<int>(opaqueDraws.size());
        // Nearest groups first, so what they hide is rejected before it is shaded.
        std::sort(opaqueDraws.begin(), opaqueDraws.end(),
                  [](const Draw& a, const Draw& b) { return a.nearest < b.nearest; });
        std::sort(transparent.begin(), transparent.end(), [&](int a, int b) {
            return items[static_cast<std::size_t>(a)].distance > items[static_cast<std::size_t>(b)].distance;
        });
        if (batchSeeThrough) {
            // Within a run of one material (puddles by the thousand on one floor), the copies at
            // each level of detail are drawn together: where they overlap in one plane they shade
            // alike, and one colour blended over itself gives the same pixel in any order, so only
            // the order between materials is kept (a nearer copy's rim may now go under another).
            for (auto run = transparent.begin(); run != transparent.end();) {
                const Material* m = items[static_cast<std::size_t>(*run)].material;
                const auto end = std::find_if(run, transparent.end(), [&](int i) {
                    return items[static_cast<std::size_t>(i)].material != m;
                });
                std::stable_sort(run, end, [&](int a, int b) {
                    return items[static_cast<std::size_t>(a)].mesh < items[static_cast<std::size_t>(b)].mesh;
                });
                run = end;
            }
        }
        emit(transparentDraws, transparent, true);
        for (int o = 0; o < static_cast<int>(outlines.size()); ++o) {
            std::vector<Draw> d;
            order.clear();
            for (int i = 0; i < static_cast<int>(items.size()); ++i)
                if (items[static_cast<std::size_t>(i)].outline == o) order.push_back(i);
            emit(d, order, false);
            for (auto& x : d) outlineDraws.emplace_back(o, x);
        }
        upload(instanceVbo, instances);

        // ---- opaque objects, the sky, transparent objects ----
        if (shadowsDrawn) {
            // The shadow map done before the view's pass starts: a software rasteriser that meets
            // it unfinished at the first lit draw waits there for the view's pass begun so far as
            // well, and goes on in a pass of its own.
            gl::ClientWaitSync(shadowsDrawn, GL_SYNC_FLUSH_COMMANDS_BIT, kShadowWaitNs);
            gl::DeleteSync(shadowsDrawn);
        }
        const Color bg = cam->backgroundColor;
        const Vector3 horizon = glm::mix(toVec(bg), Vector3(1), 0.25f);
        const bool skyBox = cam->clearFlags == CameraClear::Sky;
        gl::ClearColor(bg.r, bg.g, bg.b, 1);
        gl::Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        frameLight = {viewProj,   lightViewProj, lightDir, sun,
                      skyAmbient, groundAmbient, eye,      skyBox ? horizon : toVec(bg),
                      shadows,    shadowStrength};
        gl::ActiveTexture(GL_TEXTURE0);
        gl::BindTexture(GL_TEXTURE_2D, shadowTex);
        gl::CullFace(GL_BACK);
        if (depthPrepass && !opaqueDraws.empty()) {
            // Depth first, so the lit pass shades each pixel once however much hides behind it;
            // its order is then free, and grouping by pattern saves program changes.
            depth.use();
            depth.mat4("uViewProj", viewProj);
            gl::ColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            for (auto& d : opaqueDraws) {
                setCulling(d.mesh);
                drawInstances(d.mesh, d.first, d.count);
            }
            gl::ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            gl::DepthMask(GL_FALSE);
            std::stable_sort(opaqueDraws.begin(), opaqueDraws.end(), [](const Draw& a, const Draw& b) {
                return a.material->pattern < b.material->pattern;
            });
        }
        for (auto& d : opaqueDraws) {
            useMaterial(*d.material);
            setCulling(d.mesh);
            drawInstances(d.mesh, d.first, d.count);
        }
        if (skyBox) {
            // On the far plane, after the opaque objects: only the pixels they left are shaded.
            gl::DepthMask(GL_FALSE);
            gl::Disable(GL_CULL_FACE);
            sky.use();
            sky.mat4("uInvViewProj", glm::inverse(viewProj));
            sky.vec3("uHorizon", horizon);
            sky.vec3("uZenith", toVec(bg) * 0.72f + Vector3(0, 0.03f, 0.1f));
            sky.vec3("uGround", Vector3(0.3f, 0.28f, 0.26f));
            gl::BindVertexArray(emptyVao);
            gl::DrawArrays(GL_TRIANGLES, 0, 3);
            ++stats.drawCalls;
        }
        gl::DepthMask(GL_TRUE);
        if (!transparentDraws.empty()) {
            gl::Enable(GL_BLEND);
            gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            gl::DepthMask(GL_FALSE);
            for (auto& d : transparentDraws) {
                useMaterial(*d.material);
                setCulling(d.mesh);
                drawInstances(d.mesh, d.first, d.count);
            }
            gl::DepthMask(GL_TRUE);
            gl::Disable(GL_BLEND);
        }

        drawParticles(viewProj, look);
        drawLines(viewProj, eye);
        drawOutlines(outlineDraws, viewProj, width, height);
        gl::BindVertexArray(0);
        gl::Disable(GL_DEPTH_TEST);
        gl::Disable(GL_CULL_FACE);
    }

    void drawParticles(const glm::mat4& viewProj, const Quaternion& look) {
        stats.particles = static_cast<int>(parts.size());
        if (parts.empty()) return;
        particleData.clear();
        for (const auto& p : parts) {
            particleData.insert(
                particleData.end(),
                {p.position.x, p.position.y, p.position.z, p.size, p.color.r, p.color.g, p.color.b, p.color.a,
                 p.rotation, static_cast<float>(static_cast<int>(p.shape)), p.stretch, 0});
        }
        gl::BindBuffer(GL_ARRAY_BUFFER, particleVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleData.size() * sizeof(float)),
                       particleData.data(), GL_STREAM_DRAW);
        particles.use();
        particles.mat4("uViewProj", viewProj);
        particles.vec3("uCameraRight", look * Vector3(1, 0, 0));
        particles.vec3("uCameraUp", look * Vector3(0, 1, 0));
        gl::Enable(GL_BLEND);
        gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl::DepthMask(GL_FALSE);
        gl::Disable(GL_CULL_FACE);
        gl::BindVertexArray(particleVao);
        gl::DrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(parts.size()));
        ++stats.drawCalls;
        gl::DepthMask(GL_TRUE);
        gl::Disable(GL_BLEND);
    }

    void drawLines(const glm::mat4& viewProj, const Vector3& eye) {
        lineData.clear();
        for (const auto& s : strips) {
            std::vector<Vector3> pts = s.points;
            if (s.loop && pts.size() > 2) pts.push_back(pts.front());
            if (pts.size() < 2) continue;
            ++stats.lines;
            const float n = static_cast<float>(pts.size() - 1);
            for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
                const Vector3 a = pts[i], b = pts[i + 1];
                const Vector3 dir = b - a;
                if (glm::length(dir) < 1e-6f) continue;
                const float ta = static_cast<float>(i) / n, tb = static_cast<float>(i + 1) / n;
                auto side = [&](const Vector3& p, float t) {
                    Vector3 s2 = glm::cross(dir, eye - p);
                    const float len = glm::length(s2);
                    s2 = len > 1e-6f ? s2 / len : Vector3(0, 1, 0);
                    return s2 * (glm::mix(s.startWidth, s.endWidth, t) * 0.5f);
                };
                const Vector3 sa = side(a, ta), sb = side(b, tb);
                auto col = [&](float t) {
                    return Color{
                        glm::mix(s.startColor.r, s.endColor.r, t), glm::mix(s.startColor.g, s.endColor.g, t),
                        glm::mix(s.startColor.b, s.endColor.b, t), glm::mix(s.startColor.a, s.endColor.a, t)};
                };
                const Color ca = col(ta), cb = col(tb);
                auto put = [&](const Vector3& p, const Color& c) {
                    lineData.insert(lineData.end(), {p.x, p.y, p.z, c.r, c.g, c.b, c.a});
                };
                put(a - sa, ca);
                put(a + sa, ca);
                put(b + sb, cb);
                put(a - sa, ca);
                put(b + sb, cb);
                put(b - sb, cb);
            }
        }
        if (lineData.empty()) return;
        gl::BindBuffer(GL_ARRAY_BUFFER, lineVbo);
        gl::BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineData.size() * sizeof(float)),
                       lineData.data(), GL_STREAM_DRAW);
        lines.use();
        lines.mat4("uViewProj", viewProj);
        gl::Enable(GL_BLEND);
        gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        gl::Disable(GL_CULL_FACE);
        gl::BindVertexArray(lineVao);
        gl::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lineData.size() / 7));
        ++stats.drawCalls;
        gl::Disable(GL_BLEND);
    }

    template <class Draws>
    void drawOutlines(const Draws& draws, const glm::mat4& viewProj, int width, int height) {
        if (draws.empty()) return;
        ensureMask(width, height);
        std::size_t i = 0;
        while (i < draws.size()) {
            const int o = draws[i].first;
            gl::BindFramebuffer(GL_FRAMEBUFFER, maskFbo);
            gl::Viewport(0, 0, width, height);
            gl::ClearColor(0, 0, 0, 0);
            gl::Clear(GL_COLOR_BUFFER_BIT);
            gl::Disable(GL_DEPTH_TEST);
            gl::Disable(GL_CULL_FACE);
            // The depth program writes 1 where its colour goes: the mask's one channel.
            depth.use();
            depth.mat4("uViewProj", viewProj);
            const std::size_t from = i;
            for (; i < draws.size() && draws[i].first == o; ++i)
                drawInstances(draws[i].second.mesh, draws[i].second.first, draws[i].second.count);
            gl::BindFramebuffer(GL_FRAMEBUFFER, frameFbo);
            const OutlineLook& look = outlines[static_cast<std::size_t>(o)];
            const float lineWidth = std::max(1.0f, look.width * static_cast<float>(height) / 1080.0f);
            // The outline lies within its width of the object's pixels, so only that rectangle
            // of the screen runs the many taps.
            std::array<int, 4> rect{0, 0, width, height};
            if (outlineScissor) {
                rect = {width, height, 0, 0};
                for (std::size_t k = from; k < i; ++k)
                    growRect(rect, draws[k].second, viewProj, width, height);
                const int pad = static_cast<int>(std::ceil(lineWidth)) + 2;
                rect = {std::max(0, rect[0] - pad), std::max(0, rect[1] - pad),
                        std::min(width, rect[2] + pad), std::min(height, rect[3] + pad)};
                if (rect[0] >= rect[2] || rect[1] >= rect[3]) continue;
                gl::Enable(GL_SCISSOR_TEST);
                gl::Scissor(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
            }
            outline.use();
            gl::ActiveTexture(GL_TEXTURE0);
            gl::BindTexture(GL_TEXTURE_2D, maskTex);
            outline.i("uMask", 0);
            outline.vec2("uTexel", 1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height));
            outline.f("uWidth", lineWidth);
            outline.vec4("uOutlineColor", look.color);
            gl::Enable(GL_BLEND);
            gl::BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            gl::BindVertexArray(emptyVao);
            gl::DrawArrays(GL_TRIANGLES, 0, 3);
            ++stats.drawCalls;
            stats.outlinePixels += (rect[2] - rect[0]) * (rect[3] - rect[1]);
            gl::Disable(GL_BLEND);
            gl::Disable(GL_SCISSOR_TEST);
        }
        gl::Enable(GL_DEPTH_TEST);
    }

    // Widens `rect` (x0, y0, x1, y1 in pixels) to the screen box of the draw's instances'
    // bounding spheres; the whole screen when one reaches behind the eye.
    void growRect(std::array<int, 4>& rect, const auto& d, const glm::mat4& viewProj, int width, int height) {
        const GpuMesh& g = meshes[static_cast<std::size_t>(d.mesh)];
        for (int k = 0; k < d.count; ++k) {
            glm::mat4 model;
            std::memcpy(&model[0][0], &instances[static_cast<std::size_t>(d.first + k) * kInstanceFloats],
                        sizeof model);
            const Vector3 c = Vector3(model * glm::vec4(g.centre, 1));
            const float r = g.radius * maxScale(model);
            for (int corner = 0; corner < 8; ++corner) {
                const Vector3 p =
                    c + r * Vector3(corner & 1 ? 1 : -1, corner & 2 ? 1 : -1, corner & 4 ? 1 : -1);
                const glm::vec4 q = viewProj * glm::vec4(p, 1);
                if (q.w <= 1e-4f) {
                    rect = {0, 0, width, height};
                    return;
                }
                const float x = (q.x / q.w * 0.5f + 0.5f) * static_cast<float>(width);
                const float y = (q.y / q.w * 0.5f + 0.5f) * static_cast<float>(height);
                rect[0] = std::min(rect[0], static_cast<int>(std::floor(x)));
                rect[1] = std::min(rect[1], static_cast<int>(std::floor(y)));
                rect[2] = std::max(rect[2], static_cast<int>(std::ceil(x)));
                rect[3] = std::max(rect[3], static_cast<int>(std::ceil(y)));
            }
        }
    }

    bool thirdPersonView = false;
    bool depthPrepass = false;
    bool batchSeeThrough = true;
    bool shadowsEnabled = true;
    bool outlineScissor = true;
    bool occlusionCulling = true;
    bool waitForShadows = false;
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}
Renderer::~Renderer() = default;

bool Renderer::init(ShaderDialect dialect, std::string* error) {
    impl_->dialect = dialect;
    impl_->shadowSize = shadowMapSize;
    return impl_->build(error);
}

void Renderer::render(int width, int height, double seconds) {
    impl_->seconds = seconds;
    impl_->thirdPersonView = thirdPerson;
    impl_->depthPrepass = depthPrepass;
    impl_->keepStillShadows = keepStillShadows;
    impl_->batchSeeThrough = batchSeeThrough;
    impl_->shadowsEnabled = shadowsEnabled;
    impl_->outlineScissor = outlineScissor;
    impl_->occlusionCulling = occlusionCulling;
    impl_->waitForShadows = waitForShadows;
    impl_->render(width, height);
}

const RenderStats& Renderer::stats() const {
    return impl_->stats;
}

}  // namespace mewo::platform::render
