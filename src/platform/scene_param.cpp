/*
 * Hashes parameter values so that they can be table keys, and writes them as text. Both go by the
 * type the variant holds.
 */
#include "platform/scene_param.h"

#include <functional>

#include "platform/format.h"

namespace vesmara {

// A record hashes by its pointer, in step with the variant's equality, so two records with equal
// content are separate keys. Values of different types may share a hash; equality still tells them
// apart.
size_t ParamValueHash::operator()(const ParamValue& v) const noexcept {
    return std::visit(
        [](const auto& x) -> size_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else
                return std::hash<T>{}(x);
        },
        v);
}

// A null record gives empty text, as the empty value does.
std::string ParamToString(const ParamValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "";
            else if constexpr (std::is_same_v<T, int32_t>)
                return std::to_string(x);
            else if constexpr (std::is_same_v<T, float>)
                return FormatFloat(x);
            else if constexpr (std::is_same_v<T, bool>)
                return x ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::string>)
                return x;
            else
                return x ? x->Describe() : "";
        },
        v);
}

bool IsInt(const ParamValue& v) { return std::holds_alternative<int32_t>(v); }

}  // namespace vesmara
