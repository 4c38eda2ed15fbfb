// TextMetrics: measures label text with a real font's advances and line metrics.
//
// Advances come from the font's own metrics in design units (no hinting, no kerning), so
// widths scale linearly with the font size. Without a usable font, or for a character the font
// lacks, a fixed advance stands in: 1 em for wide East Asian characters, 0.5 em for the rest.
// Control characters advance 0; a tab advances as four spaces. Markup is stripped before
// measuring; <size> tags do not change measurements. All members are safe to call from
// several threads at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vesmara {

class TextMetrics {
public:
    // The first font found among the usual system locations for a Japanese face (or the
    // fixed fallback metrics when none loads). Loaded on first use.
    static TextMetrics& Shared();

    // faceIndex picks the face in a collection. A missing or unreadable file gives the fallback
    // metrics, and LoadError says what went wrong.
    explicit TextMetrics(const std::string& fontPath, int faceIndex = 0);
    ~TextMetrics();
    TextMetrics(const TextMetrics&) = delete;
    TextMetrics& operator=(const TextMetrics&) = delete;

    bool HasRealFont() const;
    const std::string& FontPath() const;  // empty with the fallback
    // One line naming the file and why it gave no font; empty with a real font.
    const std::string& LoadError() const;

    float Advance(char32_t codepoint, float fontSize) const;  // pixels at fontSize px per em
    float LineHeight(float fontSize) const;  // ascender - descender + line gap, pixels
    float Ascender(float fontSize) const;
    float Descender(float fontSize) const;  // negative: below the baseline

    // A single line, no wrapping: the sum of advances of the visible text.
    float MeasureWidth(std::string_view text, float fontSize) const;

    struct Layout {
        std::vector<std::string> lines;  // visible text of each kept line, markup stripped
        float width = 0, height = 0;     // widest kept line; lines * line height * spacing
        bool overflowed = false;         // lines were dropped to fit maxHeight
        size_t visibleCharacters = 0;    // code points up to the end of the last kept line, no '\n'
    };
    // Breaks at '\n', then (with wrap and maxWidth > 0) wraps greedily: at spaces, which are
    // dropped at the break; between two characters where either is Chinese or Japanese, except
    // before closing punctuation or after opening brackets (Korean breaks at spaces, like Latin
    // text); and a word wider than the line by character.
    // With maxHeight > 0 only the lines that fit whole are kept. lineSpacing scales LineHeight.
    Layout LayoutText(std::string_view text, float fontSize, float maxWidth, float maxHeight,
                      float lineSpacing = 1.0f, bool wrap = true) const;

private:
    struct Font;

    float UnitAdvance(char32_t codepoint) const;  // in ems
    float LookUpUnitAdvance(char32_t codepoint) const;

    std::unique_ptr<Font> font_;  // null: the fallback metrics
    std::string fontPath_;
    std::string loadError_;
    struct Cache;
    std::unique_ptr<Cache> cache_;
    float ascender_ = 0.8f;  // ems
    float descender_ = -0.2f;
    float lineHeight_ = 1.2f;
};

}  // namespace vesmara
