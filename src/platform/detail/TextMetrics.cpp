/*
 * Measures and wraps text by summing per-character advances held in ems and scaled by the pixel
 * size. The constructor opens a font through FreeType and stores it only once every check has
 * passed, so a null font_ selects the fixed widths and default line metrics. UnitAdvance is where
 * each width comes from: it settles control and zero-width characters itself, then uses the
 * fallback or the cache, and calls LookUpUnitAdvance on a miss. LayoutText breaks the stripped
 * text into lines using those widths and the character classes defined first. After construction
 * only the cache changes, and FreeType calls on the shared face run under the font's own mutex.
 */
#include "platform/detail/TextMetrics.h"

#include "platform/detail/RichText.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <unordered_map>

namespace vesmara {
namespace {

// Collections list the Japanese face first.
struct FontCandidate {
    const char* path;
    int faceIndex;
};
// Shared tries these in order and keeps the first that loads, so position is priority. Entry 0 is
// also quoted in its error message, so the list must not be empty.
constexpr FontCandidate FontCandidates[] = {
    {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
    {"/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc", 0},
    {"/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc", 0},
    {"/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc", 0},
    {"/usr/share/fonts/opentype/noto/NotoSansCJKjp-Regular.otf", 0},
    {"/usr/share/fonts/OTF/NotoSansCJKjp-Regular.otf", 0},
    {"/usr/share/fonts/google-noto-sans-cjk-vf-fonts/NotoSansCJK-VF.ttc", 0},
    {"/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc", 0},
    {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf", 0},
    {"/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf", 0},
    {"/System/Library/Fonts/Hiragino Sans GB.ttc", 0},
    {"C:/Windows/Fonts/YuGothR.ttc", 0},
    {"C:/Windows/Fonts/msgothic.ttc", 0},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
};

constexpr char32_t CachedRange = 0x10000;  // the Basic Multilingual Plane, in a flat table
constexpr float NotCached = -1.0f;

bool InRange(char32_t cp, char32_t first, char32_t last) {
    return cp >= first && cp <= last;
}

// East Asian wide and fullwidth characters, and the common emoji blocks.
bool IsWide(char32_t cp) {
    return InRange(cp, 0x1100, 0x115F) || InRange(cp, 0x2E80, 0x303E) ||
           InRange(cp, 0x3041, 0x33FF) || InRange(cp, 0x3400, 0x4DBF) ||
           InRange(cp, 0x4E00, 0x9FFF) || InRange(cp, 0xA000, 0xA4CF) ||
           InRange(cp, 0xA960, 0xA97F) || InRange(cp, 0xAC00, 0xD7A3) ||
           InRange(cp, 0xF900, 0xFAFF) || InRange(cp, 0xFE30, 0xFE4F) ||
           InRange(cp, 0xFF00, 0xFF60) || InRange(cp, 0xFFE0, 0xFFE6) ||
           InRange(cp, 0x1F300, 0x1F64F) || InRange(cp, 0x1F900, 0x1F9FF) ||
           InRange(cp, 0x20000, 0x2FFFD) || InRange(cp, 0x30000, 0x3FFFD);
}

// These take no room whatever the font says, and CanBreakBetween keeps them on the line of the
// character before them.
bool IsZeroWidth(char32_t cp) {
    return InRange(cp, 0x0300, 0x036F) || InRange(cp, 0x200B, 0x200F) ||
           InRange(cp, 0x2028, 0x202E) || InRange(cp, 0x2060, 0x2064) ||
           InRange(cp, 0xFE00, 0xFE0F) || cp == 0xFEFF;
}

// Includes '\n', '\r' and '\t'; UnitAdvance gives the tab its width separately.
bool IsControl(char32_t cp) {
    return cp < 0x20 || InRange(cp, 0x7F, 0x9F);
}

// At 20 px a Latin letter gets 10 px and a kana 20 px. Halfwidth katakana lie outside the wide
// ranges and get 10 px.
float FallbackUnitAdvance(char32_t cp) {
    return IsWide(cp) ? 1.0f : 0.5f;
}

// Hangul syllables and letters (conjoining, compatibility and halfwidth jamo). Korean is
// written with spaces between words and breaks only there, as Latin text does.
bool IsHangul(char32_t cp) {
    return InRange(cp, 0x1100, 0x11FF) || InRange(cp, 0x3130, 0x318F) ||
           InRange(cp, 0xA960, 0xA97F) || InRange(cp, 0xAC00, 0xD7FF) ||
           InRange(cp, 0xFFA0, 0xFFDC);
}

// Text that may break between any two of its characters: Chinese and Japanese.
bool IsCjk(char32_t cp) {
    // Must come first: the ranges below also cover the jamo at U+3130 to U+318F and U+FFA0 to
    // U+FFDC, which would otherwise break like Chinese.
    if (IsHangul(cp)) return false;
    return InRange(cp, 0x2E80, 0x9FFF) || InRange(cp, 0xF900, 0xFAFF) ||
           InRange(cp, 0xFE30, 0xFE4F) || InRange(cp, 0xFF00, 0xFFEF) ||
           InRange(cp, 0x20000, 0x3FFFD);
}

// Closing punctuation and small kana: never the first character of a line.
bool NoBreakBefore(char32_t cp) {
    constexpr std::u32string_view Closing =
        U")]}.,!?:;%\u2019\u201D\u3001\u3002\u3009\u300B\u300D\u300F\u3011\u3015\u3017\u3019"
        U"\u301B\u301E\u301F\u3005\u303B\u309D\u309E\u30FB\u30FC\u30FD\u30FE"
        U"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u308E\u3095\u3096"
        U"\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3\u30E5\u30E7\u30EE\u30F5\u30F6"
        U"\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F\uFF3D\uFF5D\uFF61\uFF63\uFF64\uFF65";
    return Closing.find(cp) != std::u32string_view::npos;
}

// Opening brackets: never the last character of a line.
bool NoBreakAfter(char32_t cp) {
    constexpr std::u32string_view Opening =
        U"([{\u2018\u201C\u3008\u300A\u300C\u300E\u3010\u3014\u3016\u3018\u301A\u301D"
        U"\uFF08\uFF3B\uFF5B\uFF62";
    return Opening.find(cp) != std::u32string_view::npos;
}

bool CanBreakBetween(char32_t before, char32_t after) {
    // Never before a zero-width character, nor after a word joiner.
    if (IsZeroWidth(after) || before == 0x2060 || before == 0xFEFF) return false;
    // One Chinese or Japanese side is enough, so a break may fall between a Latin letter and a
    // kanji. The punctuation tests then veto it: no break before U+3002, none after U+300C.
    return (IsCjk(before) || IsCjk(after)) && !NoBreakBefore(after) && !NoBreakAfter(before);
}

// ": <what it means> (FreeType error N)".
std::string FreeTypeErrorText(FT_Error error) {
    const char* meaning = nullptr;
    switch (error) {
        case FT_Err_Cannot_Open_Resource:
            meaning = "cannot open the file";
            break;
        case FT_Err_Unknown_File_Format:
            meaning = "not a font file";
            break;
        case FT_Err_Invalid_File_Format:
            meaning = "broken font file";
            break;
        case FT_Err_Invalid_Argument:
            meaning = "no such face in the file";
            break;
        case FT_Err_Out_Of_Memory:
            meaning = "out of memory";
            break;
        default:
            // Returns null when FreeType was built without its error strings; the text then says
            // "failed" and the number still identifies the error.
            meaning = FT_Error_String(error);
            break;
    }
    std::string text = ": ";
    text += meaning ? meaning : "failed";
    text += " (FreeType error " + std::to_string(error) + ")";
    return text;
}

// The no-break space U+00A0 is absent, so it joins words. U+3000 also lies in an IsCjk range, so
// LayoutText tests for spaces before it asks CanBreakBetween.
bool IsBreakSpace(char32_t cp) {
    return cp == U' ' || cp == U'\t' || cp == 0x3000;
}

}  // namespace

// Owns both FreeType handles. The constructor may drop it half filled, so either handle can be
// null here.
struct TextMetrics::Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::mutex mutex;  // FreeType objects are not safe to share between threads

    ~Font() {
        // The face goes first: FT_Done_FreeType also frees the faces of its library, and releasing
        // one afterwards would touch freed memory.
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Advances below CachedRange are read without a lock; rarer code points share a map behind the
// mutex.
struct TextMetrics::Cache {
    std::unique_ptr<std::atomic<float>[]> table;  // ems by code point; NotCached until looked up
    std::mutex mutex;                             // guards others
    std::unordered_map<char32_t, float> others;

    Cache() : table(new std::atomic<float>[CachedRange]) {
        // Every slot needs the marker before use, since a zero would read as a cached width of 0.
        for (char32_t i = 0; i < CachedRange; ++i) table[i].store(NotCached);
    }
};

// The static's initializer runs once, and other threads calling meanwhile wait for it. The object
// is never deleted, so the reference stays valid even while other statics are being destroyed at
// exit.
TextMetrics& TextMetrics::Shared() {
    static TextMetrics* const shared = [] {
        // A font named here goes before the list, with face 0. If it does not load, the search
        // carries on with the candidates.
        if (const char* path = std::getenv("VESMARA_FONT"); path && *path) {
            auto metrics = std::make_unique<TextMetrics>(path);
            if (metrics->HasRealFont()) return metrics.release();
        }
        for (const auto& candidate : FontCandidates) {
            auto metrics = std::make_unique<TextMetrics>(candidate.path, candidate.faceIndex);
            if (metrics->HasRealFont()) return metrics.release();
        }
        auto* fallback = new TextMetrics(std::string());
        fallback->loadError_ = "no usable font in the usual system locations (first tried: " +
                               std::string(FontCandidates[0].path) +
                               "); using fixed fallback metrics";
        return fallback;
    }();
    return *shared;
}

// Each failed check records its reason and returns before any metric is assigned, leaving a usable
// object with the default metrics. It throws nothing of its own for a bad font.
TextMetrics::TextMetrics(const std::string& fontPath, int faceIndex) {
    if (fontPath.empty()) {
        loadError_ = "no font file given; using fixed fallback metrics";
        return;
    }
    const auto fail = [&](const std::string& what) {
        loadError_ = "font " + fontPath + ": " + what + "; using fixed fallback metrics";
    };
    // FreeType reads the bits above the low 16 as a named instance of a variable font.
    if (faceIndex < 0 || faceIndex > 0xFFFF) {
        fail("face index " + std::to_string(faceIndex) + " out of range");
        return;
    }
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(fontPath, ec);
    if (!std::filesystem::exists(status)) {
        // A missing file also sets ec, so that code is singled out for the plain wording; other
        // errors keep the system's message.
        fail(ec && ec != std::errc::no_such_file_or_directory ? ec.message() : "file not found");
        return;
    }
    // Stops directories and pipes before FreeType opens them; opening a pipe could block.
    if (!std::filesystem::is_regular_file(status)) {
        fail("not a regular file");
        return;
    }

    auto font = std::make_unique<Font>();
    if (const FT_Error error = FT_Init_FreeType(&font->library); error != 0) {
        // Keeps ~Font from releasing a library that was never created.
        font->library = nullptr;
        fail("FreeType did not start" + FreeTypeErrorText(error));
        return;
    }
    if (const FT_Error error = FT_New_Face(font->library, fontPath.c_str(), faceIndex, &font->face);
        error != 0) {
        font->face = nullptr;
        fail("cannot open face " + std::to_string(faceIndex) + FreeTypeErrorText(error));
        return;
    }
    const FT_Face face = font->face;
    // Bitmap-only fonts have no design units to scale, and units_per_EM is the divisor for every
    // metric below and in LookUpUnitAdvance.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0) {
        fail("not a scalable font");
        return;
    }
    // LookUpUnitAdvance passes code points straight to FT_Get_Char_Index, which is right only with
    // a Unicode map selected.
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        fail("no Unicode character map");
        return;
    }
    const float unitsPerEm = static_cast<float>(face->units_per_EM);
    const float ascender = static_cast<float>(face->ascender) / unitsPerEm;
    const float descender = static_cast<float>(face->descender) / unitsPerEm;
    // Guarantees a positive line height below, which LayoutText divides by.
    if (!(ascender > descender)) {
        fail("ascender not above descender");
        return;
    }
    ascender_ = ascender;
    descender_ = descender;
    const float height = static_cast<float>(face->height) / unitsPerEm;
    // Lines never sit closer than the font's own extent: with ascender 0.88, descender -0.12 and a
    // height of 0.9, the result is 1.0.
    lineHeight_ = height >= ascender - descender ? height : ascender - descender;
    font_ = std::move(font);
    fontPath_ = fontPath;
    // Set together with font_: UnitAdvance uses cache_ unchecked whenever font_ is present.
    cache_ = std::make_unique<Cache>();
}

// Defined here because the unique_ptr members need the full Font and Cache types to delete them.
TextMetrics::~TextMetrics() = default;

bool TextMetrics::HasRealFont() const {
    return font_ != nullptr;
}

const std::string& TextMetrics::FontPath() const {
    return fontPath_;
}

const std::string& TextMetrics::LoadError() const {
    return loadError_;
}

// Needs a loaded font. The lock covers both FreeType calls, as they work on the shared face.
float TextMetrics::LookUpUnitAdvance(char32_t cp) const {
    std::lock_guard lock(font_->mutex);
    const FT_UInt glyph = FT_Get_Char_Index(font_->face, cp);
    FT_Fixed advance = 0;
    // Glyph 0 means the font lacks the character. FT_LOAD_NO_SCALE keeps the advance in design
    // units, so 600 in a 1000-unit font becomes 0.6 em.
    if (glyph == 0 || FT_Get_Advance(font_->face, glyph, FT_LOAD_NO_SCALE, &advance) != 0) {
        return FallbackUnitAdvance(cp);
    }
    return static_cast<float>(advance) / static_cast<float>(font_->face->units_per_EM);
}

// The tests run from cheapest to dearest. The tab case calls itself once with a space, which is
// not a control character, so it ends there.
float TextMetrics::UnitAdvance(char32_t cp) const {
    if (IsControl(cp)) return cp == U'\t' ? 4 * UnitAdvance(U' ') : 0.0f;
    if (IsZeroWidth(cp)) return 0.0f;
    if (!font_) return FallbackUnitAdvance(cp);
    if (cp < CachedRange) {
        std::atomic<float>& slot = cache_->table[cp];
        // Relaxed order is enough because the float is the whole message. Two threads may both
        // miss, but they compute and store the same value.
        const float cached = slot.load(std::memory_order_relaxed);
        if (cached != NotCached) return cached;
        const float advance = LookUpUnitAdvance(cp);
        slot.store(advance, std::memory_order_relaxed);
        return advance;
    }
    // Held across the lookup, so the order is cache mutex, then font mutex. Taking them the other
    // way round anywhere could deadlock.
    std::lock_guard lock(cache_->mutex);
    const auto found = cache_->others.find(cp);
    if (found != cache_->others.end()) return found->second;
    const float advance = LookUpUnitAdvance(cp);
    cache_->others.emplace(cp, advance);
    return advance;
}

// Written as a negation so that NaN gives 0 as well as zero and negative sizes.
float TextMetrics::Advance(char32_t codepoint, float fontSize) const {
    if (!(fontSize > 0)) return 0.0f;
    return UnitAdvance(codepoint) * fontSize;
}

float TextMetrics::LineHeight(float fontSize) const {
    return fontSize > 0 ? lineHeight_ * fontSize : 0.0f;
}

float TextMetrics::Ascender(float fontSize) const {
    return fontSize > 0 ? ascender_ * fontSize : 0.0f;
}

float TextMetrics::Descender(float fontSize) const {
    return fontSize > 0 ? descender_ * fontSize : 0.0f;
}

// Skips tag tokens and sums the rest. A newline is a control character and adds nothing, so two
// lines measure as if joined.
float TextMetrics::MeasureWidth(std::string_view text, float fontSize) const {
    float width = 0;
    MarkupScanner scanner(text);
    MarkupScanner::Token token;
    while (scanner.Next(token)) {
        if (token.isTag) continue;
        size_t offset = 0;
        while (offset < token.text.size()) {
            width += Advance(DecodeUtf8(token.text, offset), fontSize);
        }
    }
    return width;
}

// Strips the markup, then handles one '\n'-separated paragraph at a time: decode it to glyphs,
// fill lines greedily, and pass each line to emit, which refuses once maxLines is reached and so
// ends the whole layout.
TextMetrics::Layout TextMetrics::LayoutText(std::string_view text, float fontSize, float maxWidth,
                                            float maxHeight, float lineSpacing, bool wrap) const {
    Layout layout;
    const std::string visible = StripRichText(text);
    if (visible.empty()) return layout;

    if (!(lineSpacing > 0) || !std::isfinite(lineSpacing)) lineSpacing = 1.0f;
    const float lineAdvance = LineHeight(fontSize) * lineSpacing;
    size_t maxLines = std::numeric_limits<size_t>::max();
    if (maxHeight > 0 && lineAdvance > 0) {
        // The small addend absorbs rounding: 71.999 px at 24 px a line gives 3 lines, not 2. A
        // height of 20 px gives 0, so no line is kept and the layout counts as overflowed.
        const float fit = std::floor(maxHeight / lineAdvance + 1e-4f);
        // Guards the cast: an infinite or huge quotient does not fit size_t, and the limit then
        // stays at its maximum.
        if (fit < static_cast<float>(maxLines)) maxLines = static_cast<size_t>(fit);
    }
    const bool wrapping = wrap && maxWidth > 0;

    struct Glyph {
        char32_t cp;
        size_t offset;  // byte offset in visible
        float advance;  // pixels
    };
    std::vector<Glyph> glyphs;
    size_t keptEnd = 0;  // byte offset in visible where the last kept line ends

    const auto sumAdvances = [&glyphs](size_t first, size_t last) {
        float width = 0;
        for (size_t i = first; i < last; ++i) width += glyphs[i].advance;
        return width;
    };
    // Adds glyphs [first, last) of the current paragraph as a line; false once it does not fit.
    const auto emit = [&](size_t first, size_t last, size_t paragraphEnd) {
        // Checked only when another line is wanted, so text that exactly fills the height does not
        // count as overflowed.
        if (layout.lines.size() >= maxLines) {
            layout.overflowed = true;
            return false;
        }
        // An index equal to the glyph count stands for the paragraph's end. An empty paragraph
        // thus yields an empty line rather than none.
        const size_t begin = first < glyphs.size() ? glyphs[first].offset : paragraphEnd;
        const size_t end = last < glyphs.size() ? glyphs[last].offset : paragraphEnd;
        layout.lines.push_back(visible.substr(begin, end - begin));
        layout.width = std::max(layout.width, sumAdvances(first, last));
        keptEnd = end;
        return true;
    };

    size_t paragraphStart = 0;
    bool more = true;
    while (more) {
        size_t paragraphEnd = visible.find('\n', paragraphStart);
        const bool lastParagraph = paragraphEnd == std::string::npos;
        if (lastParagraph) paragraphEnd = visible.size();
        size_t contentEnd = paragraphEnd;
        // Drops the '\r' of a "\r\n" ending so that it does not land in the line's text.
        if (contentEnd > paragraphStart && visible[contentEnd - 1] == '\r') --contentEnd;

        glyphs.clear();
        for (size_t offset = paragraphStart; offset < contentEnd;) {
            const size_t start = offset;
            const char32_t cp = DecodeUtf8(visible, offset);
            glyphs.push_back({cp, start, Advance(cp, fontSize)});
        }
        const size_t count = glyphs.size();

        size_t lineStart = 0;
        bool fits = true;
        if (wrapping) {
            constexpr size_t None = std::numeric_limits<size_t>::max();
            // For "ab cd" the pair becomes 2 and 3, leaving out the space; between two kanji both
            // are the same index.
            size_t breakEnd = None;   // the line may end here...
            size_t breakNext = None;  // ...and the next one start here
            size_t spaceRun = 0;
            float width = 0;  // glyphs [lineStart, i)
            for (size_t i = 0; i < count && fits; ++i) {
                const Glyph& glyph = glyphs[i];
                if (IsBreakSpace(glyph.cp)) {
                    // Remembers where a run of spaces begins, so that a break there drops the
                    // whole run.
                    if (i == 0 || !IsBreakSpace(glyphs[i - 1].cp)) spaceRun = i;
                    width += glyph.advance;  // spaces hang past the edge rather than wrap
                    continue;
                }
                if (i > lineStart) {
                    const char32_t before = glyphs[i - 1].cp;
                    if (IsBreakSpace(before)) {
                        // Spaces that open a line offer no break, as it would leave an empty line.
                        if (spaceRun > lineStart) {
                            breakEnd = spaceRun;
                            breakNext = i;
                        }
                    } else if (CanBreakBetween(before, glyph.cp)) {
                        breakEnd = breakNext = i;
                    }
                }
                // May run twice for one glyph. With maxWidth 30 and "a bbW" at 5, 5, 10, 10 and 15
                // px, W overflows; the line "a" goes out, but "bb" plus W is still 35, so "bb"
                // goes out too. Zero-advance glyphs never trigger a break, and i > lineStart lets
                // a glyph wider than the line stand alone instead of looping.
                while (fits && glyph.advance > 0 && i > lineStart &&
                       width + glyph.advance > maxWidth) {
                    if (breakNext != None && breakEnd > lineStart) {
                        fits = emit(lineStart, breakEnd, contentEnd);
                        lineStart = breakNext;
                    } else {
                        // No break point on this line, so the word is cut before the glyph that
                        // does not fit: seven 10 px letters at maxWidth 30 give 3, 3 and 1.
                        fits = emit(lineStart, i, contentEnd);
                        lineStart = i;
                    }
                    breakEnd = breakNext = None;
                    // The glyphs after the break point move to the new line, so their widths are
                    // summed afresh.
                    width = sumAdvances(lineStart, i);
                }
                width += glyph.advance;
            }
        }
        // The loop emits a line only when something overflows, so the paragraph's last line, or
        // all of it without wrapping, is still due here.
        if (fits) {
            size_t lineEnd = count;
            if (wrapping) {
                // Trailing spaces are kept only as far as they fit.
                size_t lastVisible = count;
                while (lastVisible > lineStart && IsBreakSpace(glyphs[lastVisible - 1].cp)) {
                    --lastVisible;
                }
                float width = sumAdvances(lineStart, lastVisible);
                lineEnd = lastVisible;
                // With maxWidth 50, 40 px of text and three 10 px spaces, one space is kept.
                while (lineEnd < count && width + glyphs[lineEnd].advance <= maxWidth) {
                    width += glyphs[lineEnd++].advance;
                }
            }
            fits = emit(lineStart, lineEnd, contentEnd);
        }
        more = fits && !lastParagraph;
        paragraphStart = paragraphEnd + 1;
    }

    layout.height = static_cast<float>(layout.lines.size()) * lineAdvance;
    // With nothing dropped, the count runs to the end of the text, including trailing spaces that
    // no line holds.
    if (!layout.overflowed) keptEnd = visible.size();
    for (size_t offset = 0; offset < keptEnd;) {
        // Spaces dropped at a wrap are counted too: "ab cd" on two lines gives 5, though the lines
        // hold 4.
        if (DecodeUtf8(visible, offset) != U'\n') ++layout.visibleCharacters;
    }
    return layout;
}

}  // namespace vesmara
