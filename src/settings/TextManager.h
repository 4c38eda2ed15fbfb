// TextManager: the text table of the current language, loaded from the resource store
// ("Text/Japanese", "Text/English", ...) and asked by key for every text and per-language
// picture that the screens show.
//
// - A static class: one table for the whole run, replaced as a whole by each Init. Texts
//   already shown keep their content until their screen is opened again.
// - Until the first Init there is no table; the first Get then loads Japanese, whatever the
//   phone's language.
// - Needs a running Engine (the resource store and the log) whenever a table is loaded.
// - Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "settings/TextTable.h"

namespace vesmara {

class StaticBinding;

// A language in the phone platform's numbering (22 Japanese, 10 English, ...).
using LanguageId = int32_t;

class TextManager {
public:
    TextManager() = delete;

    // LanguageId -> file name of its text resource under "Text/". Any other language uses
    // the entry for 10 (English).
    static constexpr std::array<std::pair<LanguageId, std::string_view>, 5> filePathDic{{
        {22, "Japanese"},
        {10, "English"},
        {6, "Chinese"},
        {23, "Korean"},
        {41, "ChineseTraditional"},
    }};

    // Replaces the table by the one of `lang`. Lines without a tab are skipped and a repeated
    // key keeps its first value; each such line is logged once with its line number.
    static void Init(LanguageId lang);
    // The value of `key`, or nullopt when the table has no such key. Loads Japanese when no
    // table exists yet. The view stays valid until the next Init; otherwise one hash lookup,
    // no allocation.
    static std::optional<std::string_view> Get(std::string_view key);

    // The file name Init uses for `lang`.
    static std::string_view FileNameFor(LanguageId lang);
    // The current table; null before the first Init.
    static const TextTable* Dictionary() { return sDictionary ? &*sDictionary : nullptr; }

private:
    friend void DescribeTextManager(StaticBinding& b);
    static void Reset() { sDictionary.reset(); }

    inline static std::optional<TextTable> sDictionary;
};

// Registers TextManager's operations and fields for visit scripts, and the reset that leaves
// each new run without a table.
void DescribeTextManager(StaticBinding& b);

// The current table's value for `key` without loading anything: nullopt when there is no
// table yet or it lacks the key.
std::optional<std::string> TextManagerLookup(const std::string& key);

}  // namespace vesmara
