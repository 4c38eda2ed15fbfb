/*
 * Renders font glyphs with FreeType on demand and packs them into single-channel GL textures. Get
 * turns its arguments into a key and returns the cached glyph, or has Rasterise draw it, find room
 * through Place and upload the pixels. Pages are filled in order, in shelves from the top, and the
 * space is given back only as a whole by Clear. Construction needs no GL, but making, clearing and
 * deleting pages needs the GL context that owns the textures to be current.
 */
#include "render/GlyphAtlas.h"

#include <GLES3/gl3.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>

namespace vesmara {

namespace {

constexpr int PaddingPixels = 1;  // empty texels around each glyph so filtering never bleeds
constexpr FT_Fixed ItalicShear = 0x3333;  // 0.2 in 16.16: x += 0.2 y

// Packs the arguments into separate bits: code point in 0 to 20, bold in 21, italic in 22, size
// from 23 up. "A" (65) at 16 pixels has size64 1024, so its plain key is 1024 * 2^23 + 65; bold
// adds 2^21.
uint64_t KeyOf(char32_t codepoint, int size64, bool bold, bool italic) {
    return static_cast<uint64_t>(codepoint & 0x1FFFFF) | (static_cast<uint64_t>(bold) << 21) |
           (static_cast<uint64_t>(italic) << 22) | (static_cast<uint64_t>(size64) << 23);
}

// Padding must read as empty, also where an earlier glyph was before a Clear.
void ZeroPage(GLuint texture) {
    const std::vector<uint8_t> zeros(static_cast<size_t>(GlyphAtlas::PageSizePixels) *
                                     GlyphAtlas::PageSizePixels);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GlyphAtlas::PageSizePixels, GlyphAtlas::PageSizePixels,
                    GL_RED, GL_UNSIGNED_BYTE, zeros.data());
}

}  // namespace

struct GlyphAtlas::FreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int size64 = 0;  // the size last set on the face

    ~FreeType() {
        // The face goes first, because closing the library also destroys the faces that belong to
        // it.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// freetype_ is set only after all checks pass, so a non-null pointer means a usable scalable face.
// Otherwise loadError_ holds the reason, the local object frees what was opened, and Rasterise
// returns empty glyphs.
GlyphAtlas::GlyphAtlas(const std::string& fontPath, int faceIndex) {
    if (fontPath.empty()) {
        loadError_ = "no font file";
        return;
    }
    auto ft = std::make_unique<FreeType>();
    if (FT_Init_FreeType(&ft->library) != 0) {
        ft->library = nullptr;
        loadError_ = "FreeType did not start";
        return;
    }
    if (const FT_Error e = FT_New_Face(ft->library, fontPath.c_str(), faceIndex, &ft->face);
        e != 0) {
        ft->face = nullptr;
        loadError_ = "font " + fontPath + ": FreeType error " + std::to_string(e);
        return;
    }
    if (!FT_IS_SCALABLE(ft->face) || FT_Select_Charmap(ft->face, FT_ENCODING_UNICODE) != 0) {
        loadError_ = "font " + fontPath + ": not a scalable Unicode font";
        return;
    }
    freetype_ = std::move(ft);
}

GlyphAtlas::~GlyphAtlas() {
    for (const Page& page : pages_) glDeleteTextures(1, &page.texture);
}

unsigned GlyphAtlas::PageTexture(int page) const {
    return pages_[static_cast<size_t>(page)].texture;
}

// Keeps the textures and starts again on the first page; the others are refilled before any new
// one is made. Positions handed out earlier no longer hold, so glyphs must be fetched again.
void GlyphAtlas::Clear() {
    glyphs_.clear();
    for (Page& page : pages_) {
        page.shelfY = page.shelfHeight = page.x = 0;
        ZeroPage(page.texture);
    }
    pagesInUse_ = pages_.empty() ? 0 : 1;
    full_ = false;
}

const AtlasGlyph& GlyphAtlas::Get(char32_t codepoint, float pixelSize, bool bold, bool italic) {
    // Sizes are kept in 1/64 pixel: 12.3 becomes 787 (787.2 rounded), and sizes that round to the
    // same step share one entry.
    const int size64 = static_cast<int>(std::lround(std::clamp(pixelSize, 0.0f, 4096.0f) * 64));
    const uint64_t key = KeyOf(codepoint, size64, bold, italic);
    if (auto found = glyphs_.find(key); found != glyphs_.end()) return found->second;
    // A blank or failed result is cached like any other, so later calls with this key return it
    // without another attempt.
    return glyphs_.emplace(key, Rasterise(codepoint, size64, bold, italic)).first->second;
}

// Finds room for a glyph plus its padding and returns the position of the glyph itself. On an
// empty page a 10x12 glyph takes a 12x14 cell and sits at (1, 1); the next one on that shelf
// starts at x = 13.
bool GlyphAtlas::Place(int width, int height, int& page, int& x, int& y) {
    const int w = width + 2 * PaddingPixels, h = height + 2 * PaddingPixels;
    // A cell larger than a page would fit nowhere, and the loop would use up the remaining pages
    // trying.
    if (w > PageSizePixels || h > PageSizePixels) return false;
    while (true) {
        if (pagesInUse_ == 0 || pagesInUse_ > static_cast<int>(pages_.size())) {
            // pagesInUse_ stays past the last page here, so later calls fail too, even for small
            // glyphs, until Clear resets it.
            if (static_cast<int>(pages_.size()) >= MaxPages) return false;
            Page fresh;
            glGenTextures(1, &fresh.texture);
            glBindTexture(GL_TEXTURE_2D, fresh.texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, PageSizePixels, PageSizePixels, 0, GL_RED,
                         GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            ZeroPage(fresh.texture);  // a new texture's contents are undefined
            pages_.push_back(fresh);
            pagesInUse_ = static_cast<int>(pages_.size());
        }
        Page& p = pages_[static_cast<size_t>(pagesInUse_ - 1)];
        if (p.x + w > PageSizePixels) {  // next shelf
            // The new shelf starts below the tallest cell of the previous one, so cells never
            // overlap.
            p.shelfY += p.shelfHeight;
            p.shelfHeight = 0;
            p.x = 0;
        }
        if (p.shelfY + h <= PageSizePixels) {
            page = pagesInUse_ - 1;
            x = p.x + PaddingPixels;
            y = p.shelfY + PaddingPixels;
            p.x += w;
            p.shelfHeight = std::max(p.shelfHeight, h);
            return true;
        }
        ++pagesInUse_;  // this page is full; the next one (made if need be)
    }
}

AtlasGlyph GlyphAtlas::Rasterise(char32_t codepoint, int size64, bool bold, bool italic) {
    AtlasGlyph glyph;
    if (!freetype_ || size64 <= 0) return glyph;
    FT_Face face = freetype_->face;
    if (freetype_->size64 != size64) {
        // At 72 dpi a point equals a pixel, so size64 is the pixel size in FreeType's 1/64 units;
        // a width of 0 means the same as the height.
        if (FT_Set_Char_Size(face, 0, size64, 72, 72) != 0) return glyph;
        freetype_->size64 = size64;
    }
    const FT_UInt index = FT_Get_Char_Index(face, codepoint);  // 0: the font's missing box
    // Embedded bitmaps are refused because the bold and italic changes below work on outlines.
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return glyph;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // The strengths are in 1/64 pixel: at 16 pixels, 1024 / 24 = 42 widens by about 0.66 pixel
        // and 1024 / 48 = 21 heightens by about 0.33.
        if (bold) FT_Outline_EmboldenXY(&slot->outline, size64 / 24, size64 / 48);
        if (italic) {
            FT_Matrix shear{0x10000, ItalicShear, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int height = static_cast<int>(bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = width;
    glyph.height = height;
    // A space has no pixels and ends here, taking no room in the atlas.
    if (width == 0 || height == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return glyph;

    int page = 0, x = 0, y = 0;
    if (!Place(width, height, page, x, y)) {
        // The glyph keeps its measurements but gets no page or texture coordinates; full_ records
        // that something did not fit.
        full_ = true;
        return glyph;
    }
    // Rows tightly packed, top row first: row 0 of the texture holds the bitmap's top row.
    std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int r = 0; r < height; ++r) {
        // FreeType rows may be wider than the glyph, and a negative pitch means the bottom row
        // comes first in memory, so each source row is located separately.
        const unsigned char* src = bitmap.pitch >= 0
                                       ? bitmap.buffer + r * bitmap.pitch
                                       : bitmap.buffer + (height - 1 - r) * -bitmap.pitch;
        std::copy(src, src + width, rows.begin() + static_cast<ptrdiff_t>(r) * width);
    }
    glBindTexture(GL_TEXTURE_2D, pages_[static_cast<size_t>(page)].texture);
    // Rows here have no padding; with GL's default alignment of 4, a 5 pixel wide glyph would be
    // read as if its rows were 8 bytes apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RED, GL_UNSIGNED_BYTE, rows.data());
    constexpr float Texel = 1.0f / PageSizePixels;
    glyph.page = page;
    // The coordinates span the glyph without its padding, and v0 is its top edge because the top
    // row was uploaded first.
    glyph.u0 = static_cast<float>(x) * Texel;
    glyph.v0 = static_cast<float>(y) * Texel;
    glyph.u1 = static_cast<float>(x + width) * Texel;
    glyph.v1 = static_cast<float>(y + height) * Texel;
    return glyph;
}

}  // namespace vesmara
