// GlyphAtlas: glyphs rasterised by FreeType into single-channel textures, made on first use.
//
// - Glyphs are keyed by code point, pixel size (to 1/64 pixel) and style. Bold thickens the
//   outline and italic slants it, keeping the regular advance, so text drawn lines up with what
//   TextMetrics measured.
// - Outlines are rendered unhinted, like the advances TextMetrics reads.
// - Pages are square GL_R8 textures packed in shelves; a glyph that fits no page (or comes
//   after the last page is full) is not drawn, and Full() says so until Clear().
// - Needs a current GL context for its whole life; one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesmara {

struct AtlasGlyph {
    int page = -1;  // -1: nothing to draw (a space, or a glyph that did not fit)
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
    int left = 0;   // pixels from the pen position to the bitmap's left edge
    int top = 0;    // pixels from the baseline up to the bitmap's top edge
    int width = 0;  // bitmap size, pixels
    int height = 0;
};

class GlyphAtlas {
public:
    static constexpr int PageSizePixels = 1024;
    static constexpr int MaxPages = 8;

    GlyphAtlas(const std::string& fontPath, int faceIndex);
    ~GlyphAtlas();
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    bool HasFont() const { return freetype_ != nullptr; }
    const std::string& LoadError() const { return loadError_; }

    // The glyph at this size (pixels per em) and style, rasterised and uploaded if new.
    const AtlasGlyph& Get(char32_t codepoint, float pixelSize, bool bold, bool italic);
    unsigned PageTexture(int page) const;  // GL texture name
    int PageCount() const { return static_cast<int>(pages_.size()); }
    bool Full() const { return full_; }
    void Clear();  // forgets every glyph; pages are reused

private:
    struct Page {
        unsigned texture = 0;
        int shelfY = 0;       // top of the current shelf
        int shelfHeight = 0;  // tallest glyph on it
        int x = 0;            // next free column on it
    };
    AtlasGlyph Rasterise(char32_t codepoint, int size64, bool bold, bool italic);
    bool Place(int width, int height, int& page, int& x, int& y);

    struct FreeType;
    std::unique_ptr<FreeType> freetype_;  // null without a usable font
    std::string loadError_;
    std::vector<Page> pages_;
    int pagesInUse_ = 0;
    bool full_ = false;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs_;
};

}  // namespace vesmara
