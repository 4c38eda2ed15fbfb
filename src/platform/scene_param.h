// Scene parameter tables: what a screen is handed when it is opened.
//
// An unordered map from key to value. Keys and values are 32-bit integers, floats, truth
// values, texts or records (a catalogue entry). Tables are shared, not copied: a screen that
// hands its table on hands the same object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>

namespace vesmara {

// A record value (for example a catalogue entry): compared by identity, described for logs.
struct ParamRecord {
    virtual ~ParamRecord() = default;
    virtual std::string Describe() const = 0;
    virtual std::string TypeName() const = 0;
};

using ParamValue =
    std::variant<std::monostate, int32_t, float, bool, std::string, std::shared_ptr<ParamRecord>>;

struct ParamValueHash {
    size_t operator()(const ParamValue& v) const noexcept;
};

using SceneParam = std::unordered_map<ParamValue, ParamValue, ParamValueHash>;
using SceneParamPtr = std::shared_ptr<SceneParam>;

inline SceneParamPtr MakeSceneParam() { return std::make_shared<SceneParam>(); }

// The value's text as the platform writes it: decimal integers, "True"/"False", texts as is.
std::string ParamToString(const ParamValue& v);
bool IsInt(const ParamValue& v);

}  // namespace vesmara
