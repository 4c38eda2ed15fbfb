/*
 * Turns the names and words used by data and scripts into typed values and bound code. A Registry
 * owns each TypeInfo through byName_, while byType_ and order_ hold plain pointers to the same
 * objects. Registration first places a TypeInfo in these tables and then fills it; lookups
 * afterwards return null for an unknown name. A script operation reads its words through
 * ScriptArgs, which hands back a fallback for a bad word and keeps the first error, so the
 * operation still runs to its end and the error is collected after it.
 */
#include "platform/binding.h"

#include <cstdio>
#include <cstdlib>

namespace vesmara {

// --- ScriptArgs ---

int32_t ScriptArgs::Int(size_t i, int32_t fallback) {
    // A missing word is no error: the fallback is returned and error_ stays as it was.
    if (i >= words_.size()) return fallback;
    int64_t v;
    // Parsed into 64 bits first, so 2147483648 is refused here and not wrapped by the cast below.
    // v is read only when parsing succeeded.
    if (!detail::ParseIntWord(words_[i], v) || v < INT32_MIN || v > INT32_MAX) {
        // Positions count from 1 in the text, and a later bad word does not replace the first one
        // reported.
        if (error_.empty()) error_ = "argument " + std::to_string(i + 1) + " is not an integer";
        return fallback;
    }
    return static_cast<int32_t>(v);
}

float ScriptArgs::Float(size_t i, float fallback) {
    if (i >= words_.size()) return fallback;
    float v;
    if (!detail::ParseFloatWord(words_[i], v)) {
        if (error_.empty()) error_ = "argument " + std::to_string(i + 1) + " is not a number";
        return fallback;
    }
    return v;
}

bool ScriptArgs::Bool(size_t i, bool fallback) {
    if (i >= words_.size()) return fallback;
    bool v;
    if (!detail::ParseBoolWord(words_[i], v)) {
        if (error_.empty()) error_ = "argument " + std::to_string(i + 1) + " is not true or false";
        return fallback;
    }
    return v;
}

std::string ScriptArgs::Text(size_t i, std::string fallback) {
    return i < words_.size() ? words_[i] : fallback;
}

std::string ScriptArgs::Rest(size_t from) const {
    return from < words_.size() ? detail::JoinWords(words_.subspan(from)) : std::string();
}

// --- TypeInfo ---

const FieldAccess* TypeInfo::FindField(std::string_view field) const {
    for (const FieldAccess& f : fields)
        if (f.name == field) return &f;
    return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view op) const {
    for (const OperationInfo& o : operations)
        if (o.name == op) return &o;
    return nullptr;
}

const std::function<void(Component&)>* TypeInfo::FindHandler(std::string_view handler) const {
    auto it = handlers.find(handler);
    return it == handlers.end() ? nullptr : &it->second;
}

// --- Registry ---

TypeInfo& Registry::Add(std::string name, std::type_index type) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    // Taken before info is moved away. The TypeInfo stays at this heap address when the map
    // rehashes, so the other tables may keep the pointer.
    TypeInfo* raw = info.get();
    auto [it, inserted] = byName_.emplace(std::move(name), std::move(info));
    // On a duplicate, `it` is the entry already there; its key is printed because name has been
    // moved from.
    if (!inserted) {
        std::fprintf(stderr, "type \"%s\" registered twice\n", it->first.c_str());
        std::abort();
    }
    byType_[type] = raw;
    order_.push_back(raw);
    return *raw;
}

TypeInfo& Registry::RegisterStatic(std::string name,
                                   const std::function<void(StaticBinding&)>& describe) {
    // Static classes have no C++ type of their own in the table: key them by name only.
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    TypeInfo* raw = info.get();
    auto [it, inserted] = byName_.emplace(std::move(name), std::move(info));
    if (!inserted) {
        std::fprintf(stderr, "type \"%s\" registered twice\n", it->first.c_str());
        std::abort();
    }
    order_.push_back(raw);
    // The factory stays empty, which is what IsStatic() tests.
    StaticBinding binding(*raw);
    describe(binding);
    return *raw;
}

const TypeInfo* Registry::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second.get();
}

const TypeInfo* Registry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : it->second;
}

void Registry::ResetStatics() const {
    // Hooks run in registration order, and within one type in the order they were added.
    for (const TypeInfo* t : order_)
        for (const auto& hook : t->resetHooks) hook();
}

std::vector<const TypeInfo*> Registry::All() const {
    return {order_.begin(), order_.end()};
}

void Registry::MissingType(const char* name) {
    std::fprintf(stderr, "component type %s is not registered\n", name);
    std::abort();
}

}  // namespace vesmara
