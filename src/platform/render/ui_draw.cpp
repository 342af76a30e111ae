/*
 * Paints a 2D interface through Dear ImGui's foreground draw list and OpenGL 3 backend. After
 * init(), a frame is beginFrame(), the drawing calls, then endFrame(); shutdown() releases
 * everything while the GL context is still current. drawUi() walks the laid-out nodes in order and
 * hands their parts to image(), slider() and text(), which append shapes, so later nodes cover
 * earlier ones. image() asks sprite() to build icons from circles, triangles and lines instead of
 * textures. Coordinates are pixels with y growing downward, so a growing angle turns clockwise.
 */
#include "platform/render/ui_draw.h"

#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <numbers>

#include "platform/core/log.h"
#include "platform/render/gl.h"
#include "platform/render/input_map.h"

namespace mewo::platform::render {

namespace {
constexpr float kPi = std::numbers::pi_v<float>;
// Font sizes baked into the atlas; text picks the nearest one at or above its size.
constexpr float kFontSizes[3] = {22, 40, 72};

ImVec2 v(float x, float y) {
    return ImVec2(x, y);
}
// Scales the alpha already in the colour instead of replacing it, and leaves the other channels
// alone. The product is clamped, then truncated: 255 at 0.45 gives 114.75, stored as 114.
ImU32 withAlpha(ImU32 c, float a) {
    const auto alpha = static_cast<float>((c >> IM_COL32_A_SHIFT) & 0xFF) * a;
    return (c & ~IM_COL32_A_MASK) | (static_cast<ImU32>(std::clamp(alpha, 0.0f, 255.0f)) << IM_COL32_A_SHIFT);
}
}  // namespace

// Channels are clamped before rounding to bytes, so colours beyond 1 saturate instead of wrapping:
// 0.5 becomes 127.5 and rounds to 128. The alpha scale is applied before that clamp.
ImU32 toImColor(const Color& c, float alphaScale) {
    auto b = [](float x) { return static_cast<int>(std::lround(std::clamp(x, 0.0f, 1.0f) * 255)); };
    return IM_COL32(b(c.r), b(c.g), b(c.b), b(c.a * alphaScale));
}

// Deletes GL objects if the painter is still running, so the GL context has to outlive it. After
// an explicit shutdown() this does nothing.
UiPainter::~UiPainter() {
    shutdown();
}

// The ImGui context comes first because both the font atlas and the backend live in it. A missing
// font is only logged; a backend that fails to start returns false, with `error` filled in when it
// is not null.
bool UiPainter::init(const char* glslVersion, std::string* error) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Null names stop ImGui from reading or writing its settings and log files in the working
    // directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Leaves the mouse cursor to the application; ImGui's platform code may not change its shape.
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;

    // Tried in order, first existing file wins, so MEWO_FONT overrides the system fonts and a bad
    // path in it falls through to them.
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("MEWO_FONT"); env && *env) candidates.emplace_back(env);
    for (const char* f : {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                          "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                          "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf",
                          "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf"})
        candidates.emplace_back(f);
    // Inclusive first/last pairs ended by 0: Latin-1, the bullet, the ellipsis, four arrows and
    // the check mark. Characters outside these have no glyph in the atlas. The array is static
    // because ImGui keeps the pointer and reads it when the atlas is built, after this function
    // has returned.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2022, 0x2022, 0x2026, 0x2026,
                                     0x2190, 0x2193, 0x2713, 0x2713, 0};
    std::string found;
    for (const auto& c : candidates) {
        // With an error_code the check reports an unreadable path as false instead of throwing,
        // and the loop moves on.
        std::error_code ec;
        if (std::filesystem::is_regular_file(c, ec)) {
            found = c;
            break;
        }
    }
    if (!found.empty()) {
        // The file is read once for all three sizes (it is 0.7 MiB): the atlas owns the first
        // size's copy and the others read the same bytes.
        for (int i = 0; i < 3; ++i) {
            ImFontConfig cfg;
            cfg.OversampleH = 2;
            cfg.OversampleV = 1;
            if (i == 0) {
                fonts_[i] = io.Fonts->AddFontFromFileTTF(found.c_str(), kFontSizes[i], &cfg, ranges);
                // Without the first size there are no bytes to share, so the loop ends and the
                // built-in font takes over below.
                if (!fonts_[i]) break;
                continue;
            }
            // Fetched again on each pass: adding a font appends to ConfigData, which may move its
            // elements and leave an older reference dangling.
            const ImFontConfig& first = io.Fonts->ConfigData[0];
            // Ownership is on by default; left on, the atlas would free the first font's buffer
            // once for every size.
            cfg.FontDataOwnedByAtlas = false;
            fonts_[i] = io.Fonts->AddFontFromMemoryTTF(first.FontData, first.FontDataSize, kFontSizes[i],
                                                       &cfg, ranges);
        }
    }
    if (!fonts_[0]) {
        Log::warning(
            "[render] no TrueType font found (install fonts-dejavu-core or set MEWO_FONT): UI text uses "
            "the small built-in font");
        // All three slots get the same font, so fontFor() returns a usable pointer whichever slot
        // it picks.
        fonts_[0] = fonts_[1] = fonts_[2] = io.Fonts->AddFontDefault();
    }
    if (!ImGui_ImplOpenGL3_Init(glslVersion)) {
        if (error) *error = "the UI renderer could not start";
        // ready_ is still false here, so shutdown() will not run its cleanup; the context has to
        // be destroyed on the spot.
        ImGui::DestroyContext();
        return false;
    }
    ready_ = true;
    return true;
}

// Can be called repeatedly: ready_ turns later calls into no-ops. The order matters, since the
// texture id is cleared through the ImGui context and the backend also needs that context to shut
// down, so the context goes last.
void UiPainter::shutdown() {
    if (!ready_) return;
    // This texture belongs to the painter: the backend gave up its own in keepFontAsAlpha() and
    // knows nothing of the replacement.
    if (fontTexture_) {
        const GLuint tex = fontTexture_;
        gl::DeleteTextures(1, &tex);
        ImGui::GetIO().Fonts->SetTexID(nullptr);
        fontTexture_ = 0;
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    ready_ = false;
}

// Has to run before any drawing or measuring in the frame, and be matched by endFrame(). The sizes
// are taken as framebuffer pixels, hence the framebuffer scale of 1.
void UiPainter::beginFrame(int width, int height, float dt) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    // ImGui requires a positive time step, so a zero or negative dt counts as one sixtieth of a
    // second.
    io.DeltaTime = dt > 0 ? dt : 1.0f / 60;
    // On its first call the backend builds the atlas and uploads its RGBA texture, so
    // keepFontAsAlpha() has to come after it.
    ImGui_ImplOpenGL3_NewFrame();
    // The font texture is made on the first frame; its pixels are not needed after.
    if (!fontTexture_) keepFontAsAlpha();
    // Has to follow keepFontAsAlpha(), which still reads these pixels; cleared earlier, the atlas
    // would have to be built again.
    if (io.Fonts->TexPixelsRGBA32 || io.Fonts->TexPixelsAlpha8) io.Fonts->ClearTexData();
    ImGui::NewFrame();
}

// The backend uploads the atlas as RGBA, white with the glyphs' alpha (4 MiB for the three sizes).
// One channel read through a swizzle as that same white and alpha gives the same colours in a
// quarter of the memory.
void UiPainter::keepFontAsAlpha() {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    // Leaves the backend's texture in use; fontTexture_ stays 0, so the next frame tries again.
    if (!pixels) return;
    // Also resets the atlas's texture id, so it has to come before the SetTexID() below or it
    // would wipe the new id.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    GLuint tex = 0;
    gl::GenTextures(1, &tex);
    gl::BindTexture(GL_TEXTURE_2D, tex);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A sample reads as (1, 1, 1, red), which lets the backend's shader run unchanged on a
    // one-channel texture.
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    gl::TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    gl::TexImage2D(GL_TEXTURE_2D, 0, GL_R8, w, h, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    // The GL name is 32 bits wide and is widened to pointer size before the cast. From here on the
    // atlas's draw commands use this texture.
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex)));
    fontTexture_ = tex;
}

// Closes the ImGui frame, then issues the GL calls for all shapes gathered since beginFrame(),
// into whatever framebuffer is bound.
void UiPainter::endFrame() {
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// The foreground list lies above ImGui's windows. It is refilled every frame, so it is fetched per
// call and not stored.
ImDrawList* UiPainter::drawList() const {
    return ImGui::GetForegroundDrawList();
}

// A font may be enlarged by up to a ninth before the next one is used: 24 px needs 21.6 and takes
// the 22 px font, while 25 px needs 22.5 and takes the 40 px one. Sizes above 80 px stretch the
// largest font.
ImFont* UiPainter::fontFor(float sizePx) const {
    for (int i = 0; i < 3; ++i)
        if (kFontSizes[i] >= sizePx * 0.9f) return fonts_[i];
    return fonts_[2];
}

// FLT_MAX means the text is not cut off at a maximum width. A wrapWidth of 0 turns wrapping off,
// so only newlines break lines. The font is chosen as text() chooses it, so both work from the
// same glyph widths.
ImVec2 UiPainter::measure(const std::string& text, float sizePx, float wrapWidth) const {
    ImFont* f = fontFor(sizePx);
    return f->CalcTextSizeA(sizePx, FLT_MAX, wrapWidth, text.c_str(), text.c_str() + text.size());
}

// Wraps to the rect's width, shrinks to its height and centres the block vertically; align is 0
// for left, 1 for centre, 2 for right. Empty text or a size under 1 px draws nothing. No clipping
// is done, so text that cannot shrink enough spills over the rect.
void UiPainter::text(const ScreenRect& r, const std::string& s, float sizePx, ImU32 color, int align,
                     bool shadow) {
    if (s.empty() || sizePx < 1) return;
    ImDrawList* dl = drawList();
    const float wrap = std::max(1.0f, r.width());
    // Shrink to fit the rect's height, down to 40% of the authored size.
    float size = sizePx;
    // Each pass measures the wrapped block and cuts the size by 12% if it is too tall, giving
    // factors of 1, 0.88, 0.77 and so on. A smaller size also fits more words per line, hence the
    // fresh measurement. Eight cuts leave about 0.36 of the size, and that last one is used
    // unmeasured.
    for (int i = 0; i < 8; ++i) {
        if (measure(s, size, wrap).y <= r.height() * 1.02f || size <= sizePx * 0.4f) break;
        size *= 0.88f;
    }
    // Chosen anew because the shrunk size may belong to a smaller baked font; the wrap function
    // wants the scale relative to that font.
    ImFont* f = fontFor(size);
    const float scale = size / f->FontSize;
    // Break into lines so each one can be aligned on its own.
    std::vector<std::pair<const char*, const char*>> lines;
    // The line pointers reach into `s` itself, so nothing is copied.
    const char* p = s.c_str();
    const char* end = p + s.size();
    while (p < end) {
        const char* nl = std::find(p, end, '\n');
        const char* lineEnd = f->CalcWordWrapPositionA(scale, p, nl, wrap);
        // Ensures progress when not even one character fits. On an empty line nl equals p, so the
        // line stays empty and the newline is consumed below: "a\n\nb" gives "a", an empty line
        // and "b".
        if (lineEnd == p) lineEnd = std::min(nl, p + 1);
        lines.emplace_back(p, lineEnd);
        p = lineEnd;
        while (p < end && *p == ' ') ++p;
        // Spaces at a wrap point are dropped, then the newline that ended this piece; otherwise it
        // would start an extra blank line.
        if (p < end && *p == '\n' && p == nl) ++p;
    }
    // Three lines at 20 px take 23 px each, 69 in total; in a rect 100 px high they start 15.5 px
    // below its top.
    const float lineH = size * 1.15f;
    const float total = lineH * static_cast<float>(lines.size());
    float y = r.y0 + (r.height() - total) * 0.5f;
    for (auto [a, b] : lines) {
        const float w = f->CalcTextSizeA(size, FLT_MAX, 0, a, b).x;
        float x = r.x0;
        if (align == 1) x = r.x0 + (r.width() - w) * 0.5f;
        if (align == 2) x = r.x1 - w;
        // Drawn before the text so that it lies underneath. Its alpha follows the text's, so both
        // fade out together: opaque text gets a shadow of alpha 114, half-transparent text about
        // half of that.
        if (shadow) {
            const float o = std::max(1.0f, size * 0.045f);
            dl->AddText(f, size, v(x + o, y + o),
                        withAlpha(IM_COL32(0, 0, 0, 255), 0.45f * ((color >> 24) & 0xFF) / 255.0f), a, b);
        }
        dl->AddText(f, size, v(x, y + (lineH - size) * 0.5f), color, a, b);
        y += lineH;
    }
}

void UiPainter::roundedRect(const ScreenRect& r, ImU32 color, float rounding) {
    drawList()->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), color, rounding);
}

// Lists the names sprite() handles and is kept in step by hand: a new branch there needs an entry
// here. image() does not consult it but goes by sprite()'s result. The set is built on the first
// call and lives until the program ends.
const std::set<std::string>& UiPainter::spriteNames() {
    static const std::set<std::string> names = {
        "",         "rect",       "rounded", "circle",   "ring",   "crosshair", "arrow_left", "arrow_right",
        "arrow_up", "arrow_down", "coin",    "heart",    "star",   "paw",       "play",       "pause",
        "home",     "restart",    "close",   "check",    "lock",   "gift",      "speaker",    "fish",
        "gear",     "ad",         "knob",    "joystick", "lookpad"};
    return names;
}

// Draws a named icon and returns true, or draws nothing and returns false for an unknown name.
// Most icons fit a centred square with the rect's shorter side, where h is half that side, so they
// keep their proportions in a wide rect; "rect", "rounded", "lookpad" and "ad" fill the whole
// rect.
bool UiPainter::sprite(const std::string& name, const ScreenRect& r, ImU32 col) {
    ImDrawList* dl = drawList();
    const float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
    const float s = std::min(r.width(), r.height());
    const float h = s * 0.5f;
    // Shade for details such as a door, a keyhole or an eye: 35% black, scaled by the icon's own
    // alpha so it fades along.
    const ImU32 dark = withAlpha(IM_COL32(0, 0, 0, 255), ((col >> 24) & 0xFF) / 255.0f * 0.35f);
    auto tri = [&](ImVec2 a, ImVec2 b, ImVec2 c) { dl->AddTriangleFilled(a, b, c, col); };
    if (name == "" || name == "rect") {
        dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), col);
    } else if (name == "rounded") {
        dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), col, std::min(r.width(), r.height()) * 0.3f);
    } else if (name == "circle" || name == "knob") {
        dl->AddCircleFilled(v(cx, cy), h, col, 48);
    } else if (name == "ring") {
        dl->AddCircle(v(cx, cy), h * 0.88f, col, 48, s * 0.12f);
    } else if (name == "crosshair") {
        const float t = std::max(2.0f, s * 0.09f);
        dl->AddCircle(v(cx, cy), h * 0.55f, col, 32, t);
        for (auto [dx, dy] : {std::pair{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.0f, 1.0f}, {0.0f, -1.0f}})
            dl->AddLine(v(cx + dx * h * 0.3f, cy + dy * h * 0.3f), v(cx + dx * h, cy + dy * h), col, t);
        dl->AddCircleFilled(v(cx, cy), t * 0.7f, col);
    } else if (name.rfind("arrow_", 0) == 0) {
        // Any other name starting with "arrow_" points up.
        const float a = name == "arrow_right"  ? 0
                        : name == "arrow_down" ? kPi / 2
                        : name == "arrow_left" ? kPi
                                               : -kPi / 2;
        // Shapes are written pointing right in units of h, then turned by a. For arrow_down the
        // tip (0.85, 0) turns into (0, 0.85), which is below the centre.
        auto at = [&](float fx, float fy) {
            return v(cx + (fx * std::cos(a) - fy * std::sin(a)) * h,
                     cy + (fx * std::sin(a) + fy * std::cos(a)) * h);
        };
        tri(at(0.85f, 0), at(-0.15f, -0.8f), at(-0.15f, 0.8f));
        dl->AddQuadFilled(at(-0.8f, -0.3f), at(-0.1f, -0.3f), at(-0.1f, 0.3f), at(-0.8f, 0.3f), col);
    } else if (name == "coin") {
        // The coin keeps its own golds and takes only the alpha from col.
        dl->AddCircleFilled(v(cx, cy), h, IM_COL32(214, 160, 30, (col >> 24) & 0xFF), 40);
        dl->AddCircleFilled(v(cx, cy), h * 0.8f, IM_COL32(250, 204, 60, (col >> 24) & 0xFF), 40);
        dl->AddCircle(v(cx, cy), h * 0.58f, IM_COL32(214, 160, 30, (col >> 24) & 0xFF), 32, s * 0.06f);
    } else if (name == "heart") {
        dl->AddCircleFilled(v(cx - h * 0.42f, cy - h * 0.2f), h * 0.46f, col, 32);
        dl->AddCircleFilled(v(cx + h * 0.42f, cy - h * 0.2f), h * 0.46f, col, 32);
        tri(v(cx - h * 0.86f, cy - h * 0.05f), v(cx + h * 0.86f, cy - h * 0.05f), v(cx, cy + h * 0.85f));
    } else if (name == "star") {
        ImVec2 pts[10];
        // Ten points 36 degrees apart, starting at the top: even ones are tips, odd ones the
        // notches at 0.42 of the radius.
        for (int i = 0; i < 10; ++i) {
            const float a = -kPi / 2 + static_cast<float>(i) * kPi / 5;
            const float rr = i % 2 ? h * 0.42f : h;
            pts[i] = v(cx + std::cos(a) * rr, cy + std::sin(a) * rr);
        }
        // A star is not convex, so it is filled as a fan of triangles from the centre; % 10 joins
        // the last point to the first.
        for (int i = 0; i < 10; ++i) tri(v(cx, cy), pts[i], pts[(i + 1) % 10]);
    } else if (name == "paw") {
        dl->AddCircleFilled(v(cx, cy + h * 0.3f), h * 0.45f, col, 32);
        for (int i = 0; i < 4; ++i) {
            // Toes are spread evenly about straight up, at roughly -47, -16, 16 and 47 degrees.
            const float a = -kPi / 2 + (static_cast<float>(i) - 1.5f) * 0.55f;
            dl->AddCircleFilled(v(cx + std::cos(a) * h * 0.72f, cy + h * 0.1f + std::sin(a) * h * 0.72f),
                                h * 0.2f, col, 20);
        }
    } else if (name == "play") {
        tri(v(cx - h * 0.5f, cy - h * 0.7f), v(cx + h * 0.75f, cy), v(cx - h * 0.5f, cy + h * 0.7f));
    } else if (name == "pause") {
        dl->AddRectFilled(v(cx - h * 0.6f, cy - h * 0.7f), v(cx - h * 0.15f, cy + h * 0.7f), col, h * 0.1f);
        dl->AddRectFilled(v(cx + h * 0.15f, cy - h * 0.7f), v(cx + h * 0.6f, cy + h * 0.7f), col, h * 0.1f);
    } else if (name == "home") {
        tri(v(cx, cy - h * 0.85f), v(cx - h * 0.85f, cy - h * 0.05f), v(cx + h * 0.85f, cy - h * 0.05f));
        dl->AddRectFilled(v(cx - h * 0.6f, cy - h * 0.1f), v(cx + h * 0.6f, cy + h * 0.75f), col);
        dl->AddRectFilled(v(cx - h * 0.18f, cy + h * 0.2f), v(cx + h * 0.18f, cy + h * 0.75f), dark);
    } else if (name == "restart") {
        // The arc runs clockwise from -63 to 252 degrees, leaving a 45 degree gap across the top.
        // The arrowhead sits at its starting end. PathStroke() also empties the path, so the next
        // shape starts fresh.
        dl->PathArcTo(v(cx, cy), h * 0.65f, -kPi * 0.35f, kPi * 1.4f, 32);
        dl->PathStroke(col, 0, s * 0.13f);
        const float a = -kPi * 0.35f;
        const ImVec2 tip = v(cx + std::cos(a) * h * 0.65f, cy + std::sin(a) * h * 0.65f);
        tri(v(tip.x - h * 0.35f, tip.y - h * 0.05f), v(tip.x + h * 0.25f, tip.y - h * 0.3f),
            v(tip.x + h * 0.15f, tip.y + h * 0.3f));
    } else if (name == "close") {
        const float t = s * 0.14f;
        dl->AddLine(v(cx - h * 0.6f, cy - h * 0.6f), v(cx + h * 0.6f, cy + h * 0.6f), col, t);
        dl->AddLine(v(cx + h * 0.6f, cy - h * 0.6f), v(cx - h * 0.6f, cy + h * 0.6f), col, t);
    } else if (name == "check") {
        const float t = s * 0.14f;
        dl->AddLine(v(cx - h * 0.65f, cy), v(cx - h * 0.15f, cy + h * 0.5f), col, t);
        dl->AddLine(v(cx - h * 0.15f, cy + h * 0.5f), v(cx + h * 0.7f, cy - h * 0.5f), col, t);
    } else if (name == "lock") {
        dl->AddRectFilled(v(cx - h * 0.65f, cy - h * 0.1f), v(cx + h * 0.65f, cy + h * 0.8f), col, h * 0.12f);
        // With y pointing down, pi to 2 pi is the upper half of the circle: the shackle.
        dl->PathArcTo(v(cx, cy - h * 0.15f), h * 0.4f, kPi, 2 * kPi, 16);
        dl->PathStroke(col, 0, s * 0.11f);
        dl->AddCircleFilled(v(cx, cy + h * 0.3f), h * 0.13f, dark);
    } else if (name == "gift") {
        dl->AddRectFilled(v(cx - h * 0.75f, cy - h * 0.25f), v(cx + h * 0.75f, cy + h * 0.8f), col,
                          h * 0.06f);
        dl->AddRectFilled(v(cx - h * 0.85f, cy - h * 0.5f), v(cx + h * 0.85f, cy - h * 0.2f), col, h * 0.06f);
        dl->AddRectFilled(v(cx - h * 0.12f, cy - h * 0.5f), v(cx + h * 0.12f, cy + h * 0.8f), dark);
        dl->AddCircle(v(cx - h * 0.25f, cy - h * 0.65f), h * 0.2f, col, 16, s * 0.06f);
        dl->AddCircle(v(cx + h * 0.25f, cy - h * 0.65f), h * 0.2f, col, 16, s * 0.06f);
    } else if (name == "speaker") {
        dl->AddRectFilled(v(cx - h * 0.8f, cy - h * 0.25f), v(cx - h * 0.35f, cy + h * 0.25f), col);
        // The cone is a four-sided shape split along a diagonal into two triangles.
        tri(v(cx - h * 0.4f, cy - h * 0.25f), v(cx + h * 0.1f, cy - h * 0.7f),
            v(cx + h * 0.1f, cy + h * 0.7f));
        tri(v(cx - h * 0.4f, cy - h * 0.25f), v(cx + h * 0.1f, cy + h * 0.7f),
            v(cx - h * 0.4f, cy + h * 0.25f));
        dl->PathArcTo(v(cx + h * 0.1f, cy), h * 0.45f, -kPi / 4, kPi / 4, 12);
        dl->PathStroke(col, 0, s * 0.07f);
        dl->PathArcTo(v(cx + h * 0.1f, cy), h * 0.75f, -kPi / 4, kPi / 4, 12);
        dl->PathStroke(col, 0, s * 0.07f);
    } else if (name == "fish") {
        ImVec2 body[32];
        // An ellipse of 32 points is convex, so one polygon call fills it. The tail goes on the
        // right and the eye on the left, so the fish faces left.
        for (int i = 0; i < 32; ++i) {
            const float a = static_cast<float>(i) * kPi / 16;
            body[i] = v(cx - h * 0.1f + std::cos(a) * h * 0.6f, cy + std::sin(a) * h * 0.35f);
        }
        dl->AddConvexPolyFilled(body, 32, col);
        tri(v(cx + h * 0.4f, cy), v(cx + h * 0.9f, cy - h * 0.4f), v(cx + h * 0.9f, cy + h * 0.4f));
        dl->AddCircleFilled(v(cx - h * 0.4f, cy - h * 0.08f), h * 0.07f, dark);
    } else if (name == "gear") {
        for (int i = 0; i < 8; ++i) {
            const float a = static_cast<float>(i) * kPi / 4;
            // d points outward along the tooth and n lies across it. Teeth run from 0.5 to 0.9 of
            // h, and the disc of 0.62 drawn next covers their inner ends.
            const ImVec2 d = v(std::cos(a), std::sin(a)), n = v(-d.y, d.x);
            const float w = h * 0.16f;
            dl->AddQuadFilled(v(cx + d.x * h * 0.5f + n.x * w, cy + d.y * h * 0.5f + n.y * w),
                              v(cx + d.x * h * 0.9f + n.x * w, cy + d.y * h * 0.9f + n.y * w),
                              v(cx + d.x * h * 0.9f - n.x * w, cy + d.y * h * 0.9f - n.y * w),
                              v(cx + d.x * h * 0.5f - n.x * w, cy + d.y * h * 0.5f - n.y * w), col);
        }
        dl->AddCircleFilled(v(cx, cy), h * 0.62f, col, 32);
        dl->AddCircleFilled(v(cx, cy), h * 0.25f, dark, 24);
    } else if (name == "joystick") {
        // The base; its knob follows the stick (drawn by drawUi).
        dl->AddCircleFilled(v(cx, cy), h, withAlpha(col, 0.35f), 48);
        dl->AddCircle(v(cx, cy), h * 0.97f,
                      withAlpha(IM_COL32(255, 255, 255, 255), ((col >> 24) & 0xFF) / 255.0f * 0.6f), 48,
                      std::max(2.0f, s * 0.02f));
    } else if (name == "lookpad") {
        // A touch area: only a faint frame shows where it is.
        dl->AddRect(v(r.x0, r.y0), v(r.x1, r.y1), withAlpha(col, 0.12f), s * 0.05f, 0, 2);
    } else if (name == "ad") {
        dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), col, s * 0.2f);
        text(r, "AD", s * 0.55f, IM_COL32(255, 255, 255, (col >> 24) & 0xFF), 1, false);
    } else {
        // Nothing has been drawn at this point, so the caller can put its own fallback in place.
        return false;
    }
    return true;
}

// Needs n.image to be set, which drawUi() checks. Partly filled images reuse the full shape under
// a clip rectangle, so they are cut off and not squashed; only the radial fill draws its own
// geometry.
void UiPainter::image(const UiNode& n, float scale) {
    const Image& img = *n.image;
    const ImU32 col = toImColor(img.color);
    if (((col >> IM_COL32_A_SHIFT) & 0xFF) == 0) return;
    const ScreenRect& r = n.rect;
    const float fill = img.fillAmount();
    if (fill <= 0) return;
    ImDrawList* dl = drawList();
    // Plain images skip sprite() because their corners are rounded here: 18% of the shorter side,
    // at most 16 units times scale. At scale 1, a 200 by 50 image gets 9 px and a 200 by 200 one
    // gets 16 instead of 36. Full-screen images stay square-cornered.
    const bool plain = img.sprite.empty() || img.sprite == "rect";
    const float rounding = plain && !n.fullScreen ? std::min(r.width(), r.height()) * 0.18f : 0;
    auto drawShape = [&] {
        if (plain) {
            dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), col, std::min(rounding, 16 * scale));
        } else if (!sprite(img.sprite, r, col)) {
            // insert() reports true only for a name not seen before, so a bad sprite is logged
            // once and not on every frame.
            if (warned_.insert(img.sprite).second)
                Log::warning("[render] unknown sprite \"" + img.sprite + "\" on " + n.object->path() +
                             ": drawn as a rectangle");
            dl->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), col, std::min(rounding, 16 * scale));
        }
    };
    if (fill >= 0.9999f) {
        drawShape();
        return;
    }
    switch (img.fillMethod) {
        case FillMethod::Horizontal:
            dl->PushClipRect(v(r.x0, r.y0), v(r.x0 + r.width() * fill, r.y1), true);
            drawShape();
            dl->PopClipRect();
            break;
        case FillMethod::Vertical:
            // Fills from the bottom up: at 0.25, a rect from y 100 to 200 shows only 175 to 200.
            // Passing true intersects the clip with any already in force.
            dl->PushClipRect(v(r.x0, r.y1 - r.height() * fill), v(r.x1, r.y1), true);
            drawShape();
            dl->PopClipRect();
            break;
        case FillMethod::Radial360: {
            // A pie from twelve o'clock, clockwise, clipped to the rect.
            const float cx = (r.x0 + r.x1) * 0.5f, cy = (r.y0 + r.y1) * 0.5f;
            // Half the diagonal brings the pie out to the corners, and the clip trims it back to
            // the rect. Round sprites use their own radius instead, so they stay round.
            const float rad = std::hypot(r.width(), r.height()) * 0.5f;
            const bool round = img.sprite == "circle" || img.sprite == "ring" || img.sprite == "knob";
            const float rr = round ? std::min(r.width(), r.height()) * 0.5f : rad;
            dl->PushClipRect(v(r.x0, r.y0), v(r.x1, r.y1), true);
            // The step count follows the fill, keeping slices near 5.6 degrees: half a turn uses
            // 32. Tiny fills still get two. Neighbouring slices compute their shared edge from the
            // same formula.
            const int steps = std::max(2, static_cast<int>(fill * 64));
            for (int i = 0; i < steps; ++i) {
                const float a0 =
                    -kPi / 2 + 2 * kPi * fill * static_cast<float>(i) / static_cast<float>(steps);
                const float a1 =
                    -kPi / 2 + 2 * kPi * fill * static_cast<float>(i + 1) / static_cast<float>(steps);
                dl->AddTriangleFilled(v(cx, cy), v(cx + std::cos(a0) * rr, cy + std::sin(a0) * rr),
                                      v(cx + std::cos(a1) * rr, cy + std::sin(a1) * rr), col);
            }
            dl->PopClipRect();
            break;
        }
    }
}

// Draws the track, the filled part up to the value, then the knob on top. Needs n.slider to be
// set.
void UiPainter::slider(const UiNode& n, const UiState& state, float scale) {
    const Slider& s = *n.slider;
    const ScreenRect& r = n.rect;
    ImDrawList* dl = drawList();
    const float span = s.maxValue - s.minValue;
    // An empty or reversed range puts the knob at the left end and avoids dividing by zero; values
    // outside the range are held at the ends.
    const float t = span > 0 ? std::clamp((s.value() - s.minValue) / span, 0.0f, 1.0f) : 0;
    const float cy = (r.y0 + r.y1) * 0.5f;
    const float th = std::max(4.0f, r.height() * 0.28f);
    const float knob = std::max(8.0f, r.height() * 0.45f);
    // The track is inset by the knob's radius so the resting knob stays within the rect at both
    // ends. In a 300 by 40 rect the radius is 18 and the knob travels 264 px.
    const float x0 = r.x0 + knob, x1 = r.x1 - knob;
    const float x = x0 + (x1 - x0) * t;
    const float dim = s.interactable ? 1.0f : 0.5f;
    dl->AddRectFilled(v(x0, cy - th / 2), v(x1, cy + th / 2), toImColor({0.1f, 0.1f, 0.14f, 0.85f}, dim),
                      th / 2);
    dl->AddRectFilled(v(x0, cy - th / 2), v(x, cy + th / 2), toImColor({1, 0.72f, 0.25f, 1}, dim), th / 2);
    const bool active = state.dragging == &s;
    dl->AddCircleFilled(v(x, cy), knob * (active ? 1.12f : 1.0f), toImColor({0.97f, 0.97f, 0.97f, 1}, dim),
                        32);
    dl->AddCircle(v(x, cy), knob, toImColor({0, 0, 0, 0.25f}, dim), 32, 2 * scale);
}

// Within a node the order is image, joystick knob, button tint, slider, text, badge, so a tint
// darkens the image but not the label above it.
void UiPainter::drawUi(const UiLayout& layout, const UiState& state) {
    const float scale = layout.scale();
    for (const UiNode& n : layout.nodes()) {
        if (n.image) image(n, scale);
        if (n.image && n.image->sprite == "joystick" && n.image->color.a > 0) {
            const ScreenRect& r = n.rect;
            const float rad = std::min(r.width(), r.height()) * 0.5f;
            // Stick y points up while screen y points down, hence the minus. With the base at
            // radius 100, a full push moves the knob 55 px; its own radius of 42 then reaches 97,
            // just inside the rim.
            const ImVec2 c = v((r.x0 + r.x1) / 2 + state.stick.x * rad * 0.55f,
                               (r.y0 + r.y1) / 2 - state.stick.y * rad * 0.55f);
            drawList()->AddCircleFilled(c, rad * 0.42f, toImColor(n.image->color, 0.85f), 40);
            drawList()->AddCircle(c, rad * 0.42f, IM_COL32(0, 0, 0, 70), 40, 2);
        }
        if (n.button) {
            const ScreenRect& r = n.rect;
            // Follows image()'s corner rounding so the tint matches a plain image: the limit is 88
            // * 0.18 = 15.84 times scale, against 16 there.
            const float rounding =
                n.fullScreen ? 0 : std::min({r.width(), r.height(), 16 * scale * 5.5f}) * 0.18f;
            // One tint at most: a button that cannot be pressed looks disabled even under the
            // pointer, and pressed wins over hovered.
            if (!n.button->canBePressed())
                drawList()->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), IM_COL32(40, 40, 48, 130), rounding);
            else if (state.pressed == n.button)
                drawList()->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), IM_COL32(0, 0, 0, 60), rounding);
            else if (state.hovered == n.button)
                drawList()->AddRectFilled(v(r.x0, r.y0), v(r.x1, r.y1), IM_COL32(255, 255, 255, 34),
                                          rounding);
        }
        if (n.slider) slider(n, state, scale);
        if (n.text) {
            const Text& t = *n.text;
            const int align = static_cast<int>(t.alignment);
            // A copy, so the padding does not change the layout. The padding is 5% of the width up
            // to 8 scaled units: 5 px for a 100 px label, 8 for a 400 px one at scale 1.
            ScreenRect r = n.rect;
            const float pad = std::min(8 * scale, r.width() * 0.05f);
            r.x0 += pad;
            r.x1 -= pad;
            float alpha = 1;
            if (n.button && !n.button->canBePressed()) alpha = 0.55f;
            // Relies on the alignment values running left, centre, right from 0; others are
            // clamped into that range.
            text(r, t.text, t.fontSize * scale, toImColor(t.color, alpha), std::clamp(align, 0, 2));
        }
        // A badge only where the key gets to its button: none under a panel drawn over it.
        if (n.shortcut && n.button && n.button->canBePressed() && layout.reaches(*n.button)) {
            const KeyShortcut& k = *n.shortcut;
            // With a gamepad in use its button is shown, but a shortcut that has none falls back
            // to the key.
            const std::string name =
                state.gamepad && !k.gamepadButton.empty() ? k.gamepadButton : k.currentKey();
            if (!name.empty()) {
                const std::string label = keyLabel(name);
                const float size = 24 * scale;
                const ImVec2 m = measure(label, size);
                const float pad = 6 * scale;
                const float w = m.x + pad * 2, h = size + pad;
                // Hangs the badge on the node's top right corner, a quarter of its width past the
                // right edge and 35% of its height above the top. A 12 px label at scale 1 gives a
                // 24 by 30 badge, 6 px out and 10.5 px up.
                ScreenRect b{n.rect.x1 - w * 0.75f, n.rect.y0 - h * 0.35f, 0, 0};
                b.x1 = b.x0 + w;
                b.y1 = b.y0 + h;
                drawList()->AddRectFilled(v(b.x0, b.y0), v(b.x1, b.y1), IM_COL32(20, 20, 26, 225), h * 0.3f);
                drawList()->AddRect(v(b.x0, b.y0), v(b.x1, b.y1), IM_COL32(255, 255, 255, 120), h * 0.3f, 0,
                                    1.5f);
                text(b, label, size, IM_COL32(255, 255, 255, 240), 1, false);
            }
        }
    }
}

}  // namespace mewo::platform::render
