/*
 * Turns the framebuffer's pixels into a PNG on disk. readFramebuffer copies them into a Picture,
 * upright and without alpha, screenshotName picks a free path, and writePng encodes the picture
 * there. The three share no state; the caller chains them.
 */
#include "platform/render/screenshot.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/render/gl.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace mewo::platform::render {

Picture readFramebuffer(int width, int height) {
    Picture p;
    p.width = width;
    p.height = height;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    // With an alignment of 1 the rows lie end to end, as the index arithmetic below expects; an
    // alignment of 8 set elsewhere would pad rows of odd width.
    gl::PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    p.rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    // GL's rows run bottom to top.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src =
            &rgba[static_cast<std::size_t>(height - 1 - y) * static_cast<std::size_t>(width) * 4];
        std::uint8_t* dst = &p.rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            dst[x * 3 + 0] = src[x * 4 + 0];
            dst[x * 3 + 1] = src[x * 4 + 1];
            dst[x * 3 + 2] = src[x * 4 + 2];
        }
    }
    return p;
}

bool writePng(const Picture& picture, const std::filesystem::path& file, std::string* error) {
    if (picture.width <= 0 || picture.height <= 0) {
        if (error) *error = "empty picture";
        return false;
    }
    if (!stbi_write_png(file.c_str(), picture.width, picture.height, 3, picture.rgb.data(),
                        picture.width * 3)) {
        // The encoder can fail without errno being set; EIO then stands in, so the message does
        // not read as success.
        if (error) *error = std::strerror(errno ? errno : EIO);
        return false;
    }
    return true;
}

// Stamps local time to the second. When that name exists the counter starts at 2, so "-2" is
// tried, then "-3". Nothing is created here, so two calls with no write between them can return
// the same path.
std::filesystem::path screenshotName(const std::filesystem::path& dir) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
    std::filesystem::path p = dir / (std::string("mewo-") + stamp + ".png");
    for (int i = 2; std::filesystem::exists(p); ++i)
        p = dir / (std::string("mewo-") + stamp + "-" + std::to_string(i) + ".png");
    return p;
}

}  // namespace mewo::platform::render
