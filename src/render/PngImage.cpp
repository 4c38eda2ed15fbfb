/*
 * Reads and writes PNG files through libpng's simplified interface, with a small owner object that
 * releases libpng's state on every return path. Reading takes the header first, checks the size,
 * and only then allocates and decodes; writing checks that the buffer matches its dimensions
 * before libpng sees it. Errors carry the path and libpng's own message where it gave one.
 */
#include "render/PngImage.h"

#include <png.h>

#include <cstring>

namespace vesmara {

namespace {

// libpng's simplified interface reports through the image; it never longjmps into our frames.
struct PngHandle {
    png_image image;
    PngHandle() {
        // libpng expects a zeroed structure with its version set before the first call.
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~PngHandle() { png_image_free(&image); }
    // A copy would share libpng's internal state, and both destructors would free it.
    PngHandle(const PngHandle&) = delete;
    PngHandle& operator=(const PngHandle&) = delete;

    std::string Message() const {
        return image.message[0] ? std::string(image.message) : std::string("unknown failure");
    }
};

}  // namespace

bool ReadPng(const std::string& path, RgbaImage& out, std::string& error) {
    PngHandle png;
    if (!png_image_begin_read_from_file(&png.image, path.c_str())) {
        error = path + ": " + png.Message();
        return false;
    }
    const png_uint_32 width = png.image.width;
    const png_uint_32 height = png.image.height;
    // Only the header has been read so far, so an oversized picture costs no pixel memory; at the
    // limit the buffer is 1 GiB.
    if (width == 0 || height == 0 || width > MaxPngSidePixels || height > MaxPngSidePixels) {
        error = path + ": " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels is outside 1.." + std::to_string(MaxPngSidePixels) + " a side";
        return false;
    }
    // Set between the two read calls, this makes libpng convert whatever the file holds.
    png.image.format = PNG_FORMAT_RGBA;
    RgbaImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    if (!png_image_finish_read(&png.image, nullptr, image.pixels.data(), 0, nullptr)) {
        error = path + ": " + png.Message();
        return false;
    }
    // Moved only after a full decode, so a failed read leaves the caller's picture untouched.
    out = std::move(image);
    return true;
}

bool WritePng(const std::string& path, const RgbaImage& image, bool keepAlpha, std::string& error) {
    const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
    if (image.width <= 0 || image.height <= 0 || image.pixels.size() != count * 4) {
        error = path + ": no picture to write (" + std::to_string(image.width) + "x" +
                std::to_string(image.height) + ", " + std::to_string(image.pixels.size()) +
                " bytes)";
        return false;
    }
    PngHandle png;
    png.image.width = static_cast<png_uint_32>(image.width);
    png.image.height = static_cast<png_uint_32>(image.height);
    png.image.format = keepAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const void* data = image.pixels.data();
    std::vector<uint8_t> rgb;
    if (!keepAlpha) {
        rgb.resize(count * 3);
        // Drops each fourth byte: pixel 2 moves from offset 8 to offset 6.
        for (size_t i = 0; i < count; ++i) std::memcpy(&rgb[i * 3], &image.pixels[i * 4], 3);
        data = rgb.data();
    }
    // The row stride of 0 means tightly packed rows, top first.
    if (!png_image_write_to_file(&png.image, path.c_str(), 0, data, 0, nullptr)) {
        error = path + ": " + png.Message();
        return false;
    }
    return true;
}

}  // namespace vesmara
