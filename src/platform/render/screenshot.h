#pragma once
// PNG screenshots of the window (F12, --screenshot) through stb_image_write.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mewo::platform::render {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows top to bottom, 3 bytes a pixel
};

// Reads the current framebuffer (needs a GL context).
Picture readFramebuffer(int width, int height);
// Writes a PNG; false and `error` when the file cannot be written.
bool writePng(const Picture& picture, const std::filesystem::path& file, std::string* error);
// "mewo-YYYYMMDD-HHMMSS.png" in `dir`, with a counter when that name is taken.
std::filesystem::path screenshotName(const std::filesystem::path& dir);

}  // namespace mewo::platform::render
