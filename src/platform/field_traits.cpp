/*
 * Turns text words and JSON values into numbers, booleans and colours, and turns values back into
 * text. The word parsers return false on bad input and write their result only on success, so a
 * caller's old value survives a failed parse. Colours arrive by two routes, JSON and words, which
 * share one hex parser and fill a missing alpha with 1. Matching a colour reuses the word route,
 * so both accept the same spellings.
 */
#include "platform/field_traits.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "platform/format.h"

namespace vesmara {

namespace detail {

namespace {
// Changes ASCII letters only, so the result does not depend on the locale.
std::string Lower(std::string_view w) {
    std::string s(w);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}
}  // namespace

bool ParseDoubleWord(std::string_view w, double& out) {
    if (w.empty()) return false;
    std::string low = Lower(w);
    if (low == "nan" || low == "+nan" || low == "-nan") return out = std::nan(""), true;
    if (low == "inf" || low == "+inf" || low == "infinity" || low == "+infinity")
        return out = HUGE_VAL, true;
    if (low == "-inf" || low == "-infinity") return out = -HUGE_VAL, true;
    // std::from_chars rejects a leading plus, so it is dropped here.
    std::string_view body = w.front() == '+' ? w.substr(1) : w;
    double v = 0.0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // The whole word must be used up: "1.5x" stops at the x and fails. A value out of double's
    // range fails too.
    if (ec != std::errc() || end != body.data() + body.size()) return false;
    out = v;
    return true;
}

bool ParseFloatWord(std::string_view w, float& out) {
    double d;
    if (!ParseDoubleWord(w, d)) return false;
    out = static_cast<float>(d);
    return true;
}

bool ParseIntWord(std::string_view w, int64_t& out) {
    std::string_view body = !w.empty() && w.front() == '+' ? w.substr(1) : w;
    if (body.empty()) return false;
    int64_t v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // "12.5" stops at the point and fails rather than becoming 12; a value beyond 64 bits also
    // fails.
    if (ec != std::errc() || end != body.data() + body.size()) return false;
    out = v;
    return true;
}

bool ParseBoolWord(std::string_view w, bool& out) {
    std::string low = Lower(w);
    if (low == "true") return out = true, true;
    if (low == "false") return out = false, true;
    return false;
}

// NaN never equals itself, so two NaNs are matched explicitly.
bool SameFloat(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

std::string JoinWords(std::span<const std::string> words) {
    std::string s;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i) s += ' ';
        s += words[i];
    }
    return s;
}

std::string DescribeObject(const SceneObject* o) {
    return o ? o->Path() : "null";
}

// Takes exactly one word, so a name containing a space must arrive as a single word.
bool MatchesObject(const SceneObject* o, std::span<const std::string> words) {
    if (words.size() != 1) return false;
    if (!o) return words[0] == "null" || words[0] == "none";
    return words[0] == o->Name() || words[0] == o->Path();
}

}  // namespace detail

std::string FieldTraits<float>::Describe(float v) {
    return FormatFloat(v);
}
std::string FieldTraits<double>::Describe(double v) {
    return FormatDouble(v);
}

// --- Colours: "#rrggbb", "#rrggbbaa" or [r, g, b, a] from 0 to 1 ---

namespace {
bool ParseHexColor(std::string_view s, Color& out) {
    if (s.empty() || s.front() != '#' || (s.size() != 7 && s.size() != 9)) return false;
    float parts[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Each pass reads two digits starting at 1 + i. For "#ff8000", i = 2 reads "80", which is 128,
    // and stores 128 / 255, about 0.502, in parts[1]. Seven characters give three passes, leaving
    // alpha at 1.
    for (size_t i = 0; i + 1 < s.size(); i += 2) {
        unsigned v = 0;
        auto [end, ec] = std::from_chars(s.data() + 1 + i, s.data() + 3 + i, v, 16);
        if (ec != std::errc() || end != s.data() + 3 + i) return false;
        parts[i / 2] = static_cast<float>(v) / 255.0f;
    }
    out = {parts[0], parts[1], parts[2], parts[3]};
    return true;
}
}  // namespace

bool FieldTraits<Color>::FromJson(const nlohmann::json& j, Color& out, LinkContext& ctx) {
    if (j.is_string() && ParseHexColor(j.get<std::string>(), out)) return true;
    if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
        float parts[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        bool ok = true;
        for (size_t i = 0; i < j.size(); ++i) {
            ok = ok && j[i].is_number();
            // After one non-number, ok stays false and the remaining elements are not converted.
            if (ok) parts[i] = j[i].get<float>();
        }
        if (ok) {
            out = {parts[0], parts[1], parts[2], parts[3]};
            return true;
        }
    }
    // Reached by every rejected form, including a string that is not valid hex.
    ctx.Fail("expected a colour: \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]");
    return false;
}

bool FieldTraits<Color>::FromWords(std::span<const std::string> w, Color& out, std::string& err) {
    if (w.size() == 1 && ParseHexColor(w[0], out)) return true;
    if (w.size() == 3 || w.size() == 4) {
        float parts[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (size_t i = 0; i < w.size(); ++i)
            if (!detail::ParseFloatWord(w[i], parts[i])) return err = "expected a colour", false;
        out = {parts[0], parts[1], parts[2], parts[3]};
        return true;
    }
    err = "expected a colour";
    return false;
}

bool FieldTraits<Color>::Matches(const Color& v, std::span<const std::string> w) {
    Color c;
    std::string err;
    // Words that do not parse count as no match, and the error text is dropped.
    return FromWords(w, c, err) && c == v;
}

std::string FieldTraits<Color>::Describe(const Color& v) {
    return FormatFloat(v.r) + " " + FormatFloat(v.g) + " " + FormatFloat(v.b) + " " +
           FormatFloat(v.a);
}

}  // namespace vesmara
