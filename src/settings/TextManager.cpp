/*
 * Keeps the text table of one language at a time. Init turns a language into a file name, then
 * loads and parses that file into sDictionary; Get looks keys up there and loads Japanese first if
 * no table exists yet. The script bindings and TextManagerLookup read the table through
 * Dictionary() and take null to mean that there is none yet.
 */
#include "settings/TextManager.h"

#include <filesystem>

#include "platform/binding.h"
#include "platform/engine.h"

namespace vesmara {

namespace {

constexpr LanguageId kJapanese = 22;
constexpr LanguageId kEnglish = 10;

// What scripts see of the table: "nothing" before the first Init; otherwise its entry count,
// or a key followed by the value it must hold.
struct DictionaryView {
    // Not owned. Null differs from a pointer to an empty table, which is what a failed load
    // leaves.
    const TextTable* table;
};

// The name a log line gives the file of a text resource ("Text/English.txt").
std::string FileLabel(const ResourceStore& resources, const std::string& path) {
    if (auto file = resources.Locate(path, {".txt", ".json", ""}))
        return file->lexically_relative(resources.Root()).generic_string();
    return path;
}

}  // namespace

template <>
struct FieldTraits<DictionaryView> {
    // A lone word is taken as a count, not as a key: "12" asks for exactly 12 entries. With more
    // words the first is the key, and the rest, joined, must equal its value.
    static bool Matches(const DictionaryView& v, std::span<const std::string> w) {
        if (w.size() == 1 && w[0] == "nothing") return v.table == nullptr;
        if (!v.table || w.empty()) return false;
        if (w.size() == 1) {
            int64_t count;
            return detail::ParseIntWord(w[0], count) && count >= 0 &&
                   static_cast<uint64_t>(count) == v.table->size();
        }
        auto it = v.table->find(w[0]);
        return it != v.table->end() && it->second == detail::JoinWords(w.subspan(1));
    }
    static std::string Describe(const DictionaryView& v) {
        if (!v.table) return "nothing";
        return std::to_string(v.table->size()) + " entries";
    }
};

// One pass looks for the language and notes the English name on the way. If the list has neither,
// the result is empty.
std::string_view TextManager::FileNameFor(LanguageId lang) {
    std::string_view english;
    for (const auto& [id, name] : filePathDic) {
        if (id == lang) return name;
        if (id == kEnglish) english = name;
    }
    return english;
}

void TextManager::Init(LanguageId lang) {
    Engine& engine = Engine::Current();
    const std::string path = "Text/" + std::string(FileNameFor(lang));
    // The old table goes before anything is read: a resource that is missing leaves an empty
    // table, not the previous language.
    sDictionary.emplace();
    std::optional<std::string> text = engine.Resources().LoadText(path);
    if (!text) {
        engine.GetLog().Warn(path + ": no text resource; the text table is empty");
        return;
    }
    // Problems do not discard the table: the entries that were parsed are used, and each problem
    // becomes a warning with its line.
    TextTableResult result = ParseTextTable(*text);
    *sDictionary = std::move(result.table);
    if (result.problems.empty()) return;
    const std::string file = FileLabel(engine.Resources(), path);
    for (const TextTableProblem& p : result.problems)
        engine.GetLog().Warn(file + ":" + std::to_string(p.line) + ": " + p.message);
}

std::optional<std::string_view> TextManager::Get(std::string_view key) {
    // A failed load still leaves a table, though an empty one, so later calls do not try to load
    // again.
    if (!sDictionary) Init(kJapanese);
    auto it = sDictionary->find(key);
    if (it == sDictionary->end()) return std::nullopt;
    // The view points into the table and is no longer valid after the next Init, which destroys
    // the old table.
    return std::string_view(it->second);
}

void DescribeTextManager(StaticBinding& b) {
    b.Reset(&TextManager::Reset);
    b.Operation("Init", [](ScriptArgs& args) {
        if (args.Count() != 1) {
            Engine::Current().GetLog().Warn("TextManager.Init: expected one LanguageId");
            return;
        }
        // The number is used after Error() has been checked, so a bad argument leaves the present
        // table in place.
        const LanguageId lang = args.Int(0);
        if (args.Error().empty()) TextManager::Init(lang);
    });
    // The text found is dropped; what remains is the effect of Get, loading the Japanese table
    // when there is none.
    b.Operation("Get", [](ScriptArgs& args) { (void)TextManager::Get(args.Rest(0)); });
    b.Query("filePathDic", [] {
        std::string entries;
        for (const auto& [id, name] : TextManager::filePathDic) {
            if (!entries.empty()) entries += ' ';
            entries += std::to_string(id) + ' ' + std::string(name);
        }
        return entries;
    });
    b.Query("sDictionary", [] { return DictionaryView{TextManager::Dictionary()}; });
}

// Unlike Get, this does not load a table, and it returns a copy that stays valid after a later
// Init.
std::optional<std::string> TextManagerLookup(const std::string& key) {
    const TextTable* table = TextManager::Dictionary();
    if (!table) return std::nullopt;
    auto it = table->find(key);
    if (it == table->end()) return std::nullopt;
    return it->second;
}

}  // namespace vesmara
