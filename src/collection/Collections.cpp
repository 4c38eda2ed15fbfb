/*
 * Holds the fixed catalogue and language tables and carries a catalogue entry through a scene
 * parameter table. Find copies an entry out by number, MakeCollectionsParam wraps such a copy in a
 * shared record, and CollectionsFromParam gets it back on the receiving side. CollectionRecordFor
 * joins the first two steps for a caller that has just a number.
 */
#include "collection/Collections.h"

#include <array>
#include <utility>

namespace vesmara {

namespace Common {

// The unnamed argument serves only to pick the overload by its type. The array is static so that
// the returned span stays valid, and its values repeat the enumeration by hand, so a new number
// needs a line here too.
std::span<const EnumEntry> EnumEntries(CollectionName) {
    static constexpr std::array<EnumEntry, 10> entries{{
        {"VesmaraMinamiMon", 0},
        {"VesmaraNakaMon", 1},
        {"VesmaraSeiden", 2},
        {"VesmaraKouden", 3},
        {"KyakukanA", 4},
        {"KyakukanB", 5},
        {"KanzeonjiA", 6},
        {"KanzeonjiB", 7},
        {"IwayaGenzai", 8},
        {"MAX", 9},
    }};
    return entries;
}

// The spellings of the enumeration, the sphere names and the keys differ in places
// ("MinamiMon" / "Minamimon", "Kouden" / "Koden"); each is what its own data uses.
const std::map<CollectionName, Collections> Common::CollectionNameDic{
    {CollectionName::VesmaraMinamiMon,
     {"VesmaraMinamimonSphere", "CollectionScene_VesmaraMinamimon"}},
    {CollectionName::VesmaraNakaMon, {"VesmaraNakamonSphere", "CollectionScene_VesmaraNakamon"}},
    {CollectionName::VesmaraSeiden, {"VesmaraSeidenSphere", "CollectionScene_VesmaraSeiden"}},
    {CollectionName::VesmaraKouden, {"VesmaraKodenSphere", "CollectionScene_VesmaraKoden"}},
    {CollectionName::KyakukanA, {"KyakukanASphere", "CollectionScene_KyakukanA"}},
    {CollectionName::KyakukanB, {"KyakukanBSphere", "CollectionScene_KyakukanB"}},
    {CollectionName::KanzeonjiA, {"KanzeonjiASphere", "CollectionScene_KanzeonjiA"}},
    {CollectionName::KanzeonjiB, {"KanzeonjiBSphere", "CollectionScene_KanzeonjiB"}},
    // The second of the two Iwaya spheres; the viewer can switch to "Iwaya01Sphere".
    {CollectionName::IwayaGenzai, {"Iwaya02Sphere", "CollectionScene_Iwaya"}},
};

// Entry 10 has to stay, because LanguageNameKey falls back on it with at(), which throws for a
// missing key.
const std::map<LanguageId, std::string> Common::LanguagesDic{
    {22, "LanguageSelectScene_JAButton"},  {10, "LanguageSelectScene_ENButton"},
    {6, "LanguageSelectScene_CHButton"},   {23, "LanguageSelectScene_KOButton"},
    {41, "LanguageSelectScene_CHTButton"},
};

// Any int32_t converts to the enumeration, whose underlying type is the same, so an unknown number
// just misses: 4 gives KyakukanA's entry, 9 gives nullopt.
std::optional<Collections> Common::Find(int32_t number) {
    const auto it = CollectionNameDic.find(static_cast<CollectionName>(number));
    if (it == CollectionNameDic.end()) return std::nullopt;
    return it->second;
}

const std::string& Common::LanguageNameKey(LanguageId lang) {
    const auto it = LanguagesDic.find(lang);
    return it != LanguagesDic.end() ? it->second : LanguagesDic.at(10);
}

}  // namespace Common

std::string CollectionsParam::Describe() const {
    return "Collections(" + value_.sphereName + ", " + value_.text + ")";
}

std::shared_ptr<ParamRecord> MakeCollectionsParam(Common::Collections value) {
    return std::make_shared<CollectionsParam>(std::move(value));
}

std::optional<Common::Collections> CollectionsFromParam(const ParamValue& value) {
    const auto* record = std::get_if<std::shared_ptr<ParamRecord>>(&value);
    if (!record) return std::nullopt;
    // The table value may hold another kind of record or a null pointer; dynamic_cast gives null
    // for both.
    const auto* entry = dynamic_cast<const CollectionsParam*>(record->get());
    if (!entry) return std::nullopt;
    return entry->Value();
}

std::shared_ptr<ParamRecord> CollectionRecordFor(int number) {
    std::optional<Common::Collections> entry = Common::Common::Find(number);
    return entry ? MakeCollectionsParam(std::move(*entry)) : nullptr;
}

}  // namespace vesmara
