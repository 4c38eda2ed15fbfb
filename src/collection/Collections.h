// The collection catalogue: for each collectable panorama its sphere template and the text key
// of its label, and, for each of the five languages, the text key of the language's own name.
//
// - Both tables are built before main runs and never change; read them from anywhere on the
//   main thread.
// - A number or language that a table lacks is the caller's to handle: Find and
//   LanguageNameKey give the usual answers.
// - A catalogue entry travels in a scene parameter table as a CollectionsParam record.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "collection/CollectionName.h"
#include "platform/scene_param.h"
#include "settings/TextManager.h"

namespace vesmara {

namespace Common {

// One catalogue entry, passed by value.
struct Collections {
    std::string sphereName;  // template "Prefabs/<sphereName>"; the object made is so named
    std::string text;        // text key of the label

    Collections(std::string sphere, std::string textKey)
        : sphereName(std::move(sphere)), text(std::move(textKey)) {}
    bool operator==(const Collections&) const = default;
};

class Common {
public:
    Common() = delete;

    // Nine entries, 0 to 8; MAX has none.
    static const std::map<CollectionName, Collections> CollectionNameDic;
    // The five languages (22, 10, 6, 23, 41) -> the text key of the language's name.
    static const std::map<LanguageId, std::string> LanguagesDic;

    // The entry of a stored number; nullopt for a number without one (MAX, negative, later).
    static std::optional<Collections> Find(int32_t number);
    // The language-name key of `lang`; a language outside the five takes English's, as the
    // text tables do.
    static const std::string& LanguageNameKey(LanguageId lang);
};

}  // namespace Common

// A catalogue entry as a scene parameter value (the "Collections" key of a table).
class CollectionsParam final : public ParamRecord {
public:
    explicit CollectionsParam(Common::Collections value) : value_(std::move(value)) {}
    const Common::Collections& Value() const { return value_; }
    // "Collections(<sphereName>, <text>)"
    std::string Describe() const override;
    std::string TypeName() const override { return "Collections"; }

private:
    Common::Collections value_;
};

std::shared_ptr<ParamRecord> MakeCollectionsParam(Common::Collections value);
// The entry held by a table value; nullopt when it holds no CollectionsParam.
std::optional<Common::Collections> CollectionsFromParam(const ParamValue& value);
// The record of catalogue number `number` for a table ("Collections:N" of a visit script);
// null for a number without an entry.
std::shared_ptr<ParamRecord> CollectionRecordFor(int number);

}  // namespace vesmara
