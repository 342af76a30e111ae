/*
 * Holds the GLSL text of six programs and turns such text into linked GL programs. A caller picks
 * an entry by name with shaderSource and hands it to compileProgram, which puts the dialect's
 * header and any defines in front of both stages, compiles them, links them and returns the
 * program's name, or 0 with a message. The texts carry no #version line of their own, so they
 * depend on that header. Looking up text needs no GL context; compiling does.
 */
#include "platform/render/shaders.h"

#include <stdexcept>

#include "platform/render/gl.h"

namespace mewo::platform::render {

// Must stay at the very start of the text, since GLSL allows nothing but comments and blank space
// before #version. The precision lines matter to the ES dialect: its fragment stage has no default
// precision for float, and sampler2DShadow has none in either stage, so the lit program would not
// compile without them.
std::string shaderHeader(ShaderDialect dialect) {
    std::string h = dialect == ShaderDialect::Desktop330 ? "#version 330 core\n" : "#version 300 es\n";
    h += "precision highp float;\nprecision highp int;\nprecision highp sampler2D;\nprecision highp "
         "sampler2DShadow;\n";
    return h;
}

namespace {

// Instanced vertex input shared by the mesh programs: the model matrix as four columns and the
// object's scale (pattern space) with a per-object seed.
constexpr const char* kInstanceInputs = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aModel0;
layout(location = 3) in vec4 aModel1;
layout(location = 4) in vec4 aModel2;
layout(location = 5) in vec4 aModel3;
layout(location = 6) in vec4 aParams;
)";

// Positions are computed the same way, and invariant, in the lit and the depth programs, so the
// depth pre-pass and the lit pass agree to the bit.
const std::string kLitVertex = std::string(kInstanceInputs) + R"(
invariant gl_Position;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorldPos;
out vec3 vNormal;
out vec3 vPatternPos;
out vec3 vPatternNormal;
out vec4 vLightPos;
out float vSeed;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    mat3 normalMatrix = transpose(inverse(mat3(model)));
    vNormal = normalize(normalMatrix * aNormal);
    vWorldPos = world.xyz;
    vPatternPos = aPosition * aParams.xyz;
    vPatternNormal = aNormal;
    vSeed = aParams.w;
    // Offset along the normal keeps lit faces from shadowing themselves.
    vLightPos = uLightViewProj * vec4(world.xyz + vNormal * 0.03, 1.0);
    gl_Position = uViewProj * world;
}
)";

// PATTERN (0 plain, else the surface pattern's number) is set when the program is built: a
// software rasteriser runs every branch of a chain decided at draw time, so each pattern gets a
// program of its own.
const std::string kLitFragment = R"(
#ifndef PATTERN
#define PATTERN 0
#endif
in vec3 vWorldPos;
in vec3 vNormal;
in vec3 vPatternPos;
in vec3 vPatternNormal;
in vec4 vLightPos;
in float vSeed;
uniform vec4 uColor;
uniform vec4 uColor2;
uniform vec4 uColor3;
uniform float uScale;
uniform vec3 uEmission;
uniform float uShininess;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uCameraPos;
uniform sampler2DShadow uShadowMap;
uniform int uShadows;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;
uniform vec3 uFogColor;
uniform float uFogDensity;
layout(location = 0) out vec4 fragColor;

float hash3(vec3 p) {
    p = fract(p * 0.3183099 + vec3(0.71, 0.113, 0.419));
    p *= 17.0;
    return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}
float valueNoise(vec3 x) {
    vec3 i = floor(x);
    vec3 f = fract(x);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(mix(hash3(i), hash3(i + vec3(1.0, 0.0, 0.0)), f.x),
                   mix(hash3(i + vec3(0.0, 1.0, 0.0)), hash3(i + vec3(1.0, 1.0, 0.0)), f.x), f.y),
               mix(mix(hash3(i + vec3(0.0, 0.0, 1.0)), hash3(i + vec3(1.0, 0.0, 1.0)), f.x),
                   mix(hash3(i + vec3(0.0, 1.0, 1.0)), hash3(i + vec3(1.0, 1.0, 1.0)), f.x), f.y), f.z);
}
float fbm(vec3 p) {
    float v = 0.0;
    float a = 0.5;
    for (int i = 0; i < 4; i++) {
        v += a * valueNoise(p);
        p = p * 2.03 + vec3(1.7, 9.2, 3.1);
        a *= 0.5;
    }
    return v;
}
// Distance to the nearest of one random point per unit cell, in 2D.
float cells(vec2 p, out vec2 cellId) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    float best = 8.0;
    cellId = i;
    for (int y = -1; y <= 1; y++) {
        for (int x = -1; x <= 1; x++) {
            vec2 o = vec2(float(x), float(y));
            vec2 c = i + o;
            vec2 pt = o + vec2(hash3(vec3(c, 1.3)), hash3(vec3(c, 7.9))) * 0.7 + 0.15;
            float d = length(pt - f);
            if (d < best) {
                best = d;
                cellId = c;
            }
        }
    }
    return best;
}
// The two coordinates across the face's main axis, so 2D patterns sit flat on every side.
vec2 planar(vec3 p, vec3 n) {
    vec3 a = abs(n);
    if (a.y >= a.x && a.y >= a.z) return p.xz;
    if (a.x >= a.z) return p.zy;
    return p.xy;
}

vec3 surface() {
    vec3 c1 = uColor.rgb;
    vec3 c2 = uColor2.rgb;
    vec3 c3 = uColor3.rgb;
    vec3 p = vPatternPos * uScale + vec3(0.001);
    vec2 q = planar(p, vPatternNormal);
#if PATTERN == 1  // stripes
    float u = (p.x + p.z) * 0.7071;
    return mix(c1, c2, smoothstep(0.2, 0.35, sin(u * 6.2832)));
#elif PATTERN == 2  // tabby: warped thin stripes over a mottled coat
    float u = (p.x + p.z) * 0.7071 + 0.9 * fbm(p * 0.7);
    float stripe = smoothstep(0.45, 0.8, sin(u * 6.2832));
    float mottle = 0.82 + 0.36 * fbm(p * 3.1);
    return mix(c1 * mottle, c2, stripe * 0.9);
#elif PATTERN == 3  // spots
    vec2 id;
    float d = cells(q, id);
    return mix(c2, c1, smoothstep(0.2, 0.26, d));
#elif PATTERN == 4  // calico: white with large orange and black patches
    float a = fbm(p * 0.55);
    float b = fbm(p * 0.55 + vec3(17.3, 3.7, 8.1));
    vec3 c = mix(c1, c2, smoothstep(0.5, 0.55, a));
    return mix(c, c3, smoothstep(0.56, 0.61, b));
#elif PATTERN == 5  // checker
    float k = mod(floor(p.x) + floor(p.y) + floor(p.z), 2.0);
    return mix(c1, c2, k);
#elif PATTERN == 6  // noise
    return mix(c1, c2, smoothstep(0.25, 0.75, fbm(p * 2.0)));
#elif PATTERN == 7  // wood: planks along x with grain, seams and staggered ends
    float plank = floor(q.y);
    float offset = hash3(vec3(plank, 3.1, 0.0)) * 4.0;
    float board = floor(q.x * 0.25 + offset);
    float grain = fract(q.y * 3.0 + 1.5 * fbm(vec3(q.x * 0.35, q.y * 6.0, plank)) + hash3(vec3(board, plank, 1.0)) * 7.0);
    vec3 wood = mix(c1, c2, smoothstep(0.2, 0.9, grain) * 0.55 + 0.25 * hash3(vec3(board, plank, 2.0)));
    float seam = smoothstep(0.0, 0.04, fract(q.y)) * smoothstep(1.0, 0.96, fract(q.y));
    float end = smoothstep(0.0, 0.015, fract(q.x * 0.25 + offset)) ;
    return wood * mix(0.55, 1.0, seam * end);
#elif PATTERN == 8  // tiles with grout
    vec2 f = fract(q);
    float grout = step(0.06, f.x) * step(0.06, f.y);
    float tone = 0.94 + 0.08 * hash3(vec3(floor(q), 5.0));
    return mix(c2, c1 * tone, grout);
#elif PATTERN == 9  // floral
    vec2 g = q * 1.3;
    vec2 id;
    cells(g, id);
    vec2 centre = id + vec2(hash3(vec3(id, 1.3)), hash3(vec3(id, 7.9))) * 0.7 + 0.15;
    vec2 d = g - centre;
    float r = length(d);
    float petals = 0.3 * (0.62 + 0.38 * cos(5.0 * atan(d.y, d.x) + hash3(vec3(id, 4.0)) * 6.0));
    vec3 c = mix(c2, c1, smoothstep(petals - 0.02, petals + 0.02, r));
    return mix(c3, c, smoothstep(0.07, 0.09, r));
#elif PATTERN == 10  // plaid
    vec2 f = fract(q);
    float a = step(0.5, f.x) * 0.5 + step(0.5, f.y) * 0.5;
    vec3 c = mix(c1, c2, a);
    float line = max(step(abs(f.x - 0.25), 0.03), step(abs(f.y - 0.25), 0.03));
    return mix(c, c3, line * 0.8);
#elif PATTERN == 11  // brick
    vec2 b = vec2(q.x * 0.5, q.y);
    b.x += 0.5 * mod(floor(b.y), 2.0);
    vec2 f = fract(b);
    float mortar = step(0.05, f.x) * step(0.1, f.y);
    float tone = 0.85 + 0.25 * hash3(vec3(floor(b), 2.0));
    return mix(c2, c1 * tone, mortar);
#else
    return c1;
#endif
}

float lightVisibility(vec3 n, vec3 toLight) {
    if (uShadows == 0) return 1.0;
    vec3 proj = vLightPos.xyz / vLightPos.w * 0.5 + 0.5;
    if (proj.x <= 0.0 || proj.x >= 1.0 || proj.y <= 0.0 || proj.y >= 1.0 || proj.z >= 1.0) return 1.0;
    float bias = 0.0015 + 0.003 * (1.0 - max(dot(n, toLight), 0.0));
    float z = proj.z - bias;
    float s = texture(uShadowMap, vec3(proj.xy + vec2(-0.5, -0.5) * uShadowTexel, z));
    s += texture(uShadowMap, vec3(proj.xy + vec2(0.5, -0.5) * uShadowTexel, z));
    s += texture(uShadowMap, vec3(proj.xy + vec2(-0.5, 0.5) * uShadowTexel, z));
    s += texture(uShadowMap, vec3(proj.xy + vec2(0.5, 0.5) * uShadowTexel, z));
    return s * 0.25;
}

void main() {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    vec3 toLight = -uLightDir;
    vec3 base = surface();
    float ndl = max(dot(n, toLight), 0.0);
    float visible = mix(1.0 - uShadowStrength, 1.0, lightVisibility(n, toLight));
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 toEye = normalize(uCameraPos - vWorldPos);
    vec3 h = normalize(toLight + toEye);
    float specular = pow(max(dot(n, h), 0.0), mix(8.0, 120.0, uShininess)) * uShininess * ndl;
    // A soft rim keeps dark furs and clothes readable against dark rooms.
    float facing = 1.0 - max(dot(n, toEye), 0.0);
    float rim = facing * facing * facing * 0.12;
    vec3 color = base * (ambient + uLightColor * ndl * visible) + uLightColor * specular * visible + ambient * rim + uEmission;
    float dist = length(uCameraPos - vWorldPos);
    float fog = 1.0 - exp(-uFogDensity * dist);
    color = mix(color, uFogColor, clamp(fog, 0.0, 1.0));
    fragColor = vec4(color, uColor.a);
}
)";

// Computes gl_Position with the same expressions as kLitVertex; a change to one must be made in
// the other, or the two programs' depths can differ and an equal-depth test drops pixels. It takes
// the same instance inputs, so buffers laid out for the lit program also fit this one, though the
// normal and aParams go unread.
const std::string kDepthVertex = std::string(kInstanceInputs) + R"(
invariant gl_Position;
uniform mat4 uViewProj;
void main() {
    mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
    vec4 world = model * vec4(aPosition, 1.0);
    gl_Position = uViewProj * world;
}
)";

// In a depth-only pass the colour goes nowhere. Drawn into a colour target it leaves 1.0 in red
// wherever an object covers a pixel, which is the kind of mask the outline shader tests against
// 0.5.
constexpr const char* kDepthFragment = R"(
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
)";

// A full-screen triangle from gl_VertexID; uv in 0..1.
constexpr const char* kFullScreenVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The same triangle on the far plane: drawn after the opaque objects with the depth test on, the
// sky is shaded only where nothing covers it.
constexpr const char* kFarPlaneVertex = R"(
out vec2 vUv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 1.0, 1.0);
}
)";

// Colours the pixels just outside a mask. A pixel inside it (red above 0.5) is dropped, so the
// object itself is never painted over. Any other pixel looks in 16 directions, 0.3926991 radians
// or a sixteenth of a turn apart, at the full width and at half of it, and is painted if one
// sample lands in the mask. With uWidth 4 the samples lie 4 and 2 steps of uTexel away; the inner
// ring finds thin parts that the outer one steps over. Nothing beyond uWidth steps from the mask
// is painted.
constexpr const char* kOutlineFragment = R"(
in vec2 vUv;
uniform sampler2D uMask;
uniform vec2 uTexel;
uniform float uWidth;
uniform vec4 uOutlineColor;
layout(location = 0) out vec4 fragColor;
void main() {
    if (texture(uMask, vUv).r > 0.5) discard;
    float m = 0.0;
    for (int i = 0; i < 16; i++) {
        float a = float(i) * 0.3926991;
        vec2 d = vec2(cos(a), sin(a)) * uTexel;
        m = max(m, texture(uMask, vUv + d * uWidth).r);
        m = max(m, texture(uMask, vUv + d * uWidth * 0.5).r);
    }
    if (m < 0.5) discard;
    fragColor = uOutlineColor;
}
)";

// Finds the view ray of a pixel by taking its points on the near and far planes back to world
// space and subtracting them, so the camera's position drops out and only its direction counts.
// Both halves of the gradient start at uHorizon when dir.y is 0, so they meet without a seam.
// Exponents below 1 make the colour change fastest near the horizon: at dir.y 0.5 the mix is
// already about 0.66 of the way to uZenith, and at -0.5 about 0.76 of the way to uGround.
constexpr const char* kSkyFragment = R"(
in vec2 vUv;
uniform mat4 uInvViewProj;
uniform vec3 uHorizon;
uniform vec3 uZenith;
uniform vec3 uGround;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 far = uInvViewProj * vec4(vUv * 2.0 - 1.0, 1.0, 1.0);
    vec4 near = uInvViewProj * vec4(vUv * 2.0 - 1.0, -1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - near.xyz / near.w);
    vec3 c = dir.y >= 0.0 ? mix(uHorizon, uZenith, pow(dir.y, 0.6)) : mix(uHorizon, uGround, pow(-dir.y, 0.4));
    fragColor = vec4(c, 1.0);
}
)";

// Camera-facing quads: per instance the centre and size, the colour, and rotation / shape /
// stretch along the velocity.
constexpr const char* kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aCentreSize;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 aExtra;
uniform mat4 uViewProj;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vCorner;
out vec4 vColor;
flat out int vShape;
void main() {
    float r = aExtra.x;
    vec2 c = vec2(aCorner.x * aExtra.z, aCorner.y);
    vec2 rc = vec2(c.x * cos(r) - c.y * sin(r), c.x * sin(r) + c.y * cos(r));
    vec3 world = aCentreSize.xyz + (uCameraRight * rc.x + uCameraUp * rc.y) * aCentreSize.w;
    vCorner = aCorner;
    vColor = aColor;
    vShape = int(aExtra.y + 0.5);
    gl_Position = uViewProj * vec4(world, 1.0);
}
)";

// The radii assume quad corners at -0.5 and 0.5, so that doubling vCorner gives 1 at the middle of
// an edge. vCorner is passed on before the vertex stage stretches and turns the quad, so the
// shapes follow it: a stretched droplet becomes an ellipse. A droplet darkens from its full colour
// at the centre to 0.65 of it at the rim. On a note, max keeps the border and the oval ring from
// darkening a pixel twice. A shape number without a branch gives a plain filled quad.
constexpr const char* kParticleFragment = R"(
in vec2 vCorner;
in vec4 vColor;
flat in int vShape;
layout(location = 0) out vec4 fragColor;
void main() {
    vec4 c = vColor;
    if (vShape == 0) {  // droplet: a round, slightly shaded blob
        float r = length(vCorner) * 2.0;
        if (r > 1.0) discard;
        c.rgb *= 1.0 - 0.35 * r * r;
    } else if (vShape == 1) {  // soft puff (smoke)
        float r = length(vCorner) * 2.0;
        c.a *= smoothstep(1.0, 0.2, r);
        if (c.a < 0.01) discard;
    } else if (vShape == 2) {  // bank note: a darker border and an oval in the middle
        vec2 a = abs(vCorner) * 2.0;
        float border = step(0.82, max(a.x, a.y));
        float oval = step(length(vCorner * vec2(1.0, 1.6)), 0.28) * (1.0 - step(length(vCorner * vec2(1.0, 1.6)), 0.2));
        c.rgb *= 1.0 - 0.35 * max(border, oval);
    }
    fragColor = c;
}
)";

// Positions arrive in world space already, with no model matrix applied. Colour is per vertex and
// is interpolated, so different colours at the two ends fade into each other.
constexpr const char* kLineVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec4 aColor;
uniform mat4 uViewProj;
out vec4 vColor;
void main() {
    vColor = aColor;
    gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Alpha is passed through unchanged, so it shows as transparency only while blending is on.
constexpr const char* kLineFragment = R"(
in vec4 vColor;
layout(location = 0) out vec4 fragColor;
void main() { fragColor = vColor; }
)";

}  // namespace

// The table is built on the first call and lives until the program ends, so references into it can
// be kept. That first call reads kLitVertex, kLitFragment and kDepthVertex, which are themselves
// built during static initialisation; it must not come from another file's static initialiser,
// which may run before them.
const std::vector<ShaderSource>& shaderSources() {
    static const std::vector<ShaderSource> all = {
        {"lit", kLitVertex.c_str(), kLitFragment.c_str()}, {"depth", kDepthVertex.c_str(), kDepthFragment},
        {"outline", kFullScreenVertex, kOutlineFragment},  {"sky", kFarPlaneVertex, kSkyFragment},
        {"particles", kParticleVertex, kParticleFragment}, {"lines", kLineVertex, kLineFragment},
    };
    return all;
}

// Compares the names by content, one after another. An unknown name throws instead of returning an
// empty entry, because it is a mistake in the calling code and not something a driver can cause.
// SceneTarget uses this to borrow the outline's full-screen vertex stage.
const ShaderSource& shaderSource(std::string_view name) {
    for (auto& s : shaderSources())
        if (name == s.name) return s;
    throw std::out_of_range("no shader " + std::string(name));
}

namespace {
// Returns the shader's name, which the caller must delete, or 0 after filling `log`, which must
// not be null. GL copies the text during ShaderSource, so a temporary string will do, and the null
// length array means it is read up to its terminator.
unsigned compileStage(GLenum stage, const std::string& text, std::string* log) {
    const GLuint s = gl::CreateShader(stage);
    const char* src = text.c_str();
    gl::ShaderSource(s, 1, &src, nullptr);
    gl::CompileShader(s);
    GLint ok = 0;
    gl::GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // Zeroed so that a driver that writes no log still leaves a valid, empty string; a longer
        // log is cut at 4095 characters.
        char buf[4096] = {};
        gl::GetShaderInfoLog(s, sizeof buf, nullptr, buf);
        *log = buf;
        gl::DeleteShader(s);
        return 0;
    }
    return s;
}
}  // namespace

// Makes the `defines` text for compileProgram: 7 gives "#define PATTERN 7" and a newline, which
// selects the wood branch of the lit fragment shader. The newline is needed because the shader
// text follows directly. The number is not checked; one without a branch ends in the #else and
// draws plain uColor.
std::string patternDefine(int pattern) {
    return "#define PATTERN " + std::to_string(pattern) + "\n";
}

// The caller owns the returned program and deletes it. On 0 nothing made here is left behind, and
// `error`, which may be null, names the source and the step that failed.
unsigned compileProgram(const ShaderSource& source, ShaderDialect dialect, std::string* error,
                        const std::string& defines) {
    // The defines go after the header because #version must come first, and before the source so
    // that its #ifndef PATTERN sees them. Both stages get them; a stage that does not use the
    // macro is unaffected.
    const std::string header = shaderHeader(dialect) + defines;
    std::string log;
    const unsigned vs = compileStage(GL_VERTEX_SHADER, header + source.vertex, &log);
    if (!vs) {
        if (error) *error = std::string(source.name) + " vertex shader: " + log;
        return 0;
    }
    const unsigned fs = compileStage(GL_FRAGMENT_SHADER, header + source.fragment, &log);
    if (!fs) {
        // The vertex stage is not attached to a program yet, so nothing else would free it.
        gl::DeleteShader(vs);
        if (error) *error = std::string(source.name) + " fragment shader: " + log;
        return 0;
    }
    const GLuint p = gl::CreateProgram();
    gl::AttachShader(p, vs);
    gl::AttachShader(p, fs);
    gl::LinkProgram(p);
    // Deleting an attached shader only marks it: it goes when the program is deleted, so callers
    // have just one name to look after.
    gl::DeleteShader(vs);
    gl::DeleteShader(fs);
    // Two stages that each compile can still fail here, for instance when an input of the fragment
    // stage has no matching output in the vertex stage.
    GLint ok = 0;
    gl::GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char buf[4096] = {};
        gl::GetProgramInfoLog(p, sizeof buf, nullptr, buf);
        if (error) *error = std::string(source.name) + " link: " + buf;
        gl::DeleteProgram(p);
        return 0;
    }
    return p;
}

}  // namespace mewo::platform::render
