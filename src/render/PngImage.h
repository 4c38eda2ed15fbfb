// PNG files in and out of memory as 8-bit RGBA pixels, top row first.
//
// Reading accepts every PNG colour type and bit depth (palettes, grey, 16-bit) and converts it
// to RGBA; writing keeps RGB (the screen is opaque) or RGBA. Failures never throw: they return
// false with one line saying why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesmara {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows top to bottom

    // The pixel at column x, row y counted from the top; no bounds check.
    const uint8_t* At(int x, int y) const {
        return pixels.data() +
               (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    }
};

inline constexpr int MaxPngSidePixels = 16384;  // larger pictures are refused, not allocated

bool ReadPng(const std::string& path, RgbaImage& out, std::string& error);
// keepAlpha false writes an RGB file and drops the alpha channel.
bool WritePng(const std::string& path, const RgbaImage& image, bool keepAlpha, std::string& error);

}  // namespace vesmara
