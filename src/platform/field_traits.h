// Field traits: how a field's value is read from screen data and script words, compared with
// script words and described in messages. One specialisation per kind of value.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <limits>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/color.h"
#include "platform/object.h"

namespace vesmara {

// What a field reader needs while a screen or template is being built.
class LinkContext {
public:
    // Readers get this as a reference to the interface, so the traits work with whatever class
    // does the loading.
    virtual ~LinkContext() = default;
    // Returns to its caller, so the FromJson readers here follow a call with a false return of
    // their own.
    virtual void Fail(std::string message) = 0;  // names the file and the JSON place
    // Resolves an object id of the same file once every object exists; `assign` returns an
    // error text ("" when it took the object).
    virtual void LinkObject(const nlohmann::json& id,
                            std::function<std::string(SceneObject*)> assign) = 0;
    // The TemplatePath reader asks this for non-empty paths only.
    virtual bool TemplateExists(std::string_view path) const = 0;
};

// Enumerations list their names through an overload found by argument lookup:
//   std::span<const EnumEntry> EnumEntries(Orientation);
struct EnumEntry {
    // Compared with a script word exactly, including case.
    const char* name;
    // Cast straight to the enumeration, so it must equal the enumerator's own number.
    int value;
};

namespace detail {
// The traits read `out` of these parsers only after a true return, which is why their locals start
// uninitialised.
bool ParseFloatWord(std::string_view w, float& out);
bool ParseDoubleWord(std::string_view w, double& out);
bool ParseIntWord(std::string_view w, int64_t& out);
bool ParseBoolWord(std::string_view w, bool& out);
// Plain == is false for NaN against NaN, so a field holding NaN could otherwise never match a
// script word.
bool SameFloat(float a, float b);  // equal, or both NaN
std::string JoinWords(std::span<const std::string> words);
std::string DescribeObject(const SceneObject* o);
// Both object helpers are handed null for an empty reference and must accept it.
bool MatchesObject(const SceneObject* o, std::span<const std::string> words);
}  // namespace detail

// Enable is there for the partial specialisations: enable_if yields void for integer or
// enumeration types and removes the specialisation for others. Exact types such as bool leave it
// at its default.
template <class F, class Enable = void>
struct FieldTraits;  // undefined: a field of an unsupported type fails to compile

template <>
struct FieldTraits<bool> {
    static bool FromJson(const nlohmann::json& j, bool& out, LinkContext& ctx) {
        // Fail returns void, so the comma runs it first and then yields false as the result. The
        // field keeps its value. The same form with `err =` is used for script words.
        if (!j.is_boolean()) return ctx.Fail("expected true or false"), false;
        out = j.get<bool>();
        return true;
    }
    static bool FromWords(std::span<const std::string> w, bool& out, std::string& err) {
        if (w.size() != 1 || !detail::ParseBoolWord(w[0], out))
            return err = "expected true or false", false;
        return true;
    }
    static bool Matches(bool v, std::span<const std::string> w) {
        bool b;
        return w.size() == 1 && detail::ParseBoolWord(w[0], b) && b == v;
    }
    static std::string Describe(bool v) { return v ? "true" : "false"; }
};

// Covers the integer types of all widths through one int64_t path. bool also counts as integral,
// but has its own traits that take true or false instead of a number.
template <class I>
struct FieldTraits<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>>> {
    // Tested before narrowing, so the cast of an accepted value keeps it: for a uint8_t field 255
    // passes, while 256 and -1 are refused.
    static bool InRange(int64_t v) {
        return v >= static_cast<int64_t>(std::numeric_limits<I>::min()) &&
               v <= static_cast<int64_t>(std::numeric_limits<I>::max());
    }
    static bool FromJson(const nlohmann::json& j, I& out, LinkContext& ctx) {
        // An unsigned value above the int64_t range would wrap when read as one.
        const bool wraps =
            j.is_number_unsigned() &&
            j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        // The order matters: get<int64_t>() is reached only for an integer known not to wrap. A
        // number written with a fraction, even 1.0, is refused.
        if (!j.is_number_integer() || wraps || !InRange(j.get<int64_t>()))
            return ctx.Fail("expected an integer"), false;
        out = static_cast<I>(j.get<int64_t>());
        return true;
    }
    // Parses into a wide local first, so a word that is malformed or out of range leaves the field
    // as it was.
    static bool FromWords(std::span<const std::string> w, I& out, std::string& err) {
        int64_t v;
        if (w.size() != 1 || !detail::ParseIntWord(w[0], v) || !InRange(v))
            return err = "expected an integer", false;
        out = static_cast<I>(v);
        return true;
    }
    // Compares in int64_t without narrowing the word. For a uint8_t holding 44 the word "300" does
    // not match, though cast to uint8_t it would become 44.
    static bool Matches(I v, std::span<const std::string> w) {
        int64_t x;
        return w.size() == 1 && detail::ParseIntWord(w[0], x) && x == static_cast<int64_t>(v);
    }
    static std::string Describe(I v) { return std::to_string(v); }
};

template <>
struct FieldTraits<float> {
    static bool FromJson(const nlohmann::json& j, float& out, LinkContext& ctx) {
        // is_number() also accepts integers, so a field can be written as 3 as well as 3.0.
        if (!j.is_number()) return ctx.Fail("expected a number"), false;
        out = j.get<float>();
        return true;
    }
    static bool FromWords(std::span<const std::string> w, float& out, std::string& err) {
        if (w.size() != 1 || !detail::ParseFloatWord(w[0], out))
            return err = "expected a number", false;
        return true;
    }
    static bool Matches(float v, std::span<const std::string> w) {
        float x;
        return w.size() == 1 && detail::ParseFloatWord(w[0], x) && detail::SameFloat(x, v);
    }
    static std::string Describe(float v);
};

template <>
struct FieldTraits<double> {
    static bool FromJson(const nlohmann::json& j, double& out, LinkContext& ctx) {
        if (!j.is_number()) return ctx.Fail("expected a number"), false;
        out = j.get<double>();
        return true;
    }
    static bool FromWords(std::span<const std::string> w, double& out, std::string& err) {
        if (w.size() != 1 || !detail::ParseDoubleWord(w[0], out))
            return err = "expected a number", false;
        return true;
    }
    static bool Matches(double v, std::span<const std::string> w) {
        double x;
        // Two NaN values count as a match, the rule SameFloat applies to floats.
        return w.size() == 1 && detail::ParseDoubleWord(w[0], x) &&
               (x == v || (std::isnan(x) && std::isnan(v)));
    }
    static std::string Describe(double v);
};

template <>
struct FieldTraits<std::string> {
    static bool FromJson(const nlohmann::json& j, std::string& out, LinkContext& ctx) {
        if (!j.is_string()) return ctx.Fail("expected a text"), false;
        out = j.get<std::string>();
        return true;
    }
    // The whole span is one text, so there is no word count to check and no way to fail.
    static bool FromWords(std::span<const std::string> w, std::string& out, std::string&) {
        out = detail::JoinWords(w);
        return true;
    }
    static bool Matches(const std::string& v, std::span<const std::string> w) {
        return v == detail::JoinWords(w);
    }
    // The quotes make an empty text or outer spaces visible in a message. Quotes inside the text
    // are not escaped.
    static std::string Describe(const std::string& v) { return "\"" + v + "\""; }
};

// Vectors and quaternions: components in order (x, y[, z[, w]]).
template <class V, int N>
struct VectorTraits {
    // glm can be configured to store a quaternion with w first, so its members are named rather
    // than indexed. That keeps index 3 meaning w for every type used here.
    static float& At(V& v, int i) {
        if constexpr (std::is_same_v<V, glm::quat>)
            return i == 0 ? v.x : i == 1 ? v.y : i == 2 ? v.z : v.w;
        else
            return v[i];
    }
    // Drops const only to reuse the overload above; the component is returned by value, so the
    // caller's object is not written.
    static float At(const V& v, int i) { return At(const_cast<V&>(v), i); }
    // Checks the length first, then writes component by component. If a later element is not a
    // number, the earlier ones have already been stored when this returns false.
    static bool FromJson(const nlohmann::json& j, V& out, LinkContext& ctx) {
        if (!j.is_array() || j.size() != N) {
            ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
            return false;
        }
        for (int i = 0; i < N; ++i) {
            if (!j[static_cast<size_t>(i)].is_number()) {
                ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
                return false;
            }
            At(out, i) = j[static_cast<size_t>(i)].template get<float>();
        }
        return true;
    }
    static bool FromWords(std::span<const std::string> w, V& out, std::string& err) {
        // Parsing goes into a copy, so a bad third word does not leave the first two components
        // changed.
        V tmp = out;
        if (w.size() != N) return err = "expected " + std::to_string(N) + " numbers", false;
        for (int i = 0; i < N; ++i)
            if (!detail::ParseFloatWord(w[static_cast<size_t>(i)], At(tmp, i)))
                return err = "expected " + std::to_string(N) + " numbers", false;
        out = tmp;
        return true;
    }
    // Compares component by component with no tolerance. A quaternion and its negation describe
    // the same rotation but do not match here.
    static bool Matches(const V& v, std::span<const std::string> w) {
        if (w.size() != N) return false;
        for (int i = 0; i < N; ++i) {
            float x;
            if (!detail::ParseFloatWord(w[static_cast<size_t>(i)], x) ||
                !detail::SameFloat(x, At(v, i)))
                return false;
        }
        return true;
    }
    // Joins the components with single spaces, in the order FromWords takes them.
    static std::string Describe(const V& v) {
        std::string s;
        for (int i = 0; i < N; ++i) {
            if (i) s += ' ';
            s += FieldTraits<float>::Describe(At(v, i));
        }
        return s;
    }
};
template <>
struct FieldTraits<glm::vec2> : VectorTraits<glm::vec2, 2> {};
template <>
struct FieldTraits<glm::vec3> : VectorTraits<glm::vec3, 3> {};
template <>
struct FieldTraits<glm::vec4> : VectorTraits<glm::vec4, 4> {};
// The identity rotation is [0, 0, 0, 1] in screen data, w last, although glm's own constructor
// takes w first.
template <>
struct FieldTraits<glm::quat> : VectorTraits<glm::quat, 4> {};

template <>
struct FieldTraits<Color> {
    static bool FromJson(const nlohmann::json& j, Color& out, LinkContext& ctx);
    static bool FromWords(std::span<const std::string> w, Color& out, std::string& err);
    static bool Matches(const Color& v, std::span<const std::string> w);
    static std::string Describe(const Color& v);
};

// An enumeration needs nothing but an EnumEntries overload in its own namespace. The E{} passed to
// it only selects the overload; its value carries no meaning.
template <class E>
struct FieldTraits<E, std::enable_if_t<std::is_enum_v<E>>> {
    // Tries the listed names, then a plain integer. For LocationStatus both "Running" and "2" give
    // Running. A number need not be in the list.
    static bool Lookup(std::string_view word, E& out) {
        for (const EnumEntry& e : EnumEntries(E{}))
            if (word == e.name) return out = static_cast<E>(e.value), true;
        int64_t n;
        if (detail::ParseIntWord(word, n)) return out = static_cast<E>(n), true;
        return false;
    }
    // An integer is taken directly, a text goes through Lookup, and anything else falls through to
    // the message listing the accepted names.
    static bool FromJson(const nlohmann::json& j, E& out, LinkContext& ctx) {
        if (j.is_number_integer()) return out = static_cast<E>(j.get<int>()), true;
        if (j.is_string() && Lookup(j.get<std::string>(), out)) return true;
        std::string names;
        // The separator is added only once a name is present, giving "Stopped, Initializing,
        // Running, Failed" for LocationStatus.
        for (const EnumEntry& e : EnumEntries(E{})) names += std::string(names.empty() ? "" : ", ") + e.name;
        ctx.Fail("expected one of " + names);
        return false;
    }
    static bool FromWords(std::span<const std::string> w, E& out, std::string& err) {
        if (w.size() != 1 || !Lookup(w[0], out)) return err = "unknown value", false;
        return true;
    }
    // Compares values rather than spelling, so a name and its number match equally.
    static bool Matches(E v, std::span<const std::string> w) {
        E x;
        return w.size() == 1 && Lookup(w[0], x) && x == v;
    }
    // If two entries share a value the first one listed is reported. A value without an entry is
    // shown as its number, a form Lookup accepts.
    static std::string Describe(E v) {
        for (const EnumEntry& e : EnumEntries(E{}))
            if (static_cast<int>(v) == e.value) return e.name;
        return std::to_string(static_cast<int>(v));
    }
};

template <>
struct FieldTraits<ObjectRef> {
    static bool FromJson(const nlohmann::json& j, ObjectRef& out, LinkContext& ctx) {
        // null is a valid way to say "no object" and needs no link.
        if (j.is_null()) return out = ObjectRef(), true;
        // The callback keeps a reference to the field and may run after this function has
        // returned, so the field must stay at the same address until links are resolved.
        ctx.LinkObject(j, [&out](SceneObject* o) -> std::string {
            out = ObjectRef(o);
            return "";
        });
        // True means only that the link was requested; an id that cannot be resolved has to be
        // reported by the context.
        return true;
    }
    static bool FromWords(std::span<const std::string>, ObjectRef&, std::string& err) {
        return err = "object references cannot be set from a script", false;
    }
    static bool Matches(const ObjectRef& v, std::span<const std::string> w) {
        return detail::MatchesObject(v.Get(), w);
    }
    static std::string Describe(const ObjectRef& v) { return detail::DescribeObject(v.Get()); }
    static SceneObject* ObjectOf(const ObjectRef& v) { return v.Get(); }
};

// A component is referred to by the id of its object, and the field's type selects which component
// is taken from it.
template <class T>
struct FieldTraits<Ref<T>> {
    static bool FromJson(const nlohmann::json& j, Ref<T>& out, LinkContext& ctx) {
        if (j.is_null()) return out = Ref<T>(), true;
        ctx.LinkObject(j, [&out](SceneObject* o) -> std::string {
            // `o` is used unchecked, so LinkObject must call this with an existing object.
            T* c = o->GetComponent<T>();
            // A returned text reports the failure and leaves the reference unassigned.
            if (!c) return "the object \"" + o->Name() + "\" has no component of the field's type";
            out = Ref<T>(c);
            return "";
        });
        return true;
    }
    static bool FromWords(std::span<const std::string>, Ref<T>&, std::string& err) {
        return err = "component references cannot be set from a script", false;
    }
    static bool Matches(const Ref<T>& v, std::span<const std::string> w) {
        // Matching goes through the owning object, so two components on the same object cannot be
        // told apart by a script.
        return detail::MatchesObject(v ? &v->Owner() : nullptr, w);
    }
    static std::string Describe(const Ref<T>& v) {
        return detail::DescribeObject(v ? &v->Owner() : nullptr);
    }
    // Gives both kinds of reference the same way to reach their object, with null for an empty
    // one.
    static SceneObject* ObjectOf(const Ref<T>& v) { return v ? &v->Owner() : nullptr; }
};

// A resource path of a template ("Prefabs/..."): checked against the resource store at load.
struct TemplatePath {
    std::string path;
    bool Empty() const { return path.empty(); }
};
template <>
struct FieldTraits<TemplatePath> {
    static bool FromJson(const nlohmann::json& j, TemplatePath& out, LinkContext& ctx) {
        if (!j.is_string()) return ctx.Fail("expected a template path"), false;
        out.path = j.get<std::string>();
        // An empty path means no template and passes without a lookup. The path is already stored
        // when the lookup fails.
        if (!out.path.empty() && !ctx.TemplateExists(out.path))
            return ctx.Fail("no template at \"" + out.path + "\""), false;
        return true;
    }
    // Existence is not checked here, since script words arrive without a LinkContext.
    static bool FromWords(std::span<const std::string> w, TemplatePath& out, std::string&) {
        out.path = detail::JoinWords(w);
        return true;
    }
    static bool Matches(const TemplatePath& v, std::span<const std::string> w) {
        return v.path == detail::JoinWords(w);
    }
    static std::string Describe(const TemplatePath& v) { return "\"" + v.path + "\""; }
};

template <class E>
struct FieldTraits<std::vector<E>> {
    // Replaces the old contents. Reference elements hand out[i] to a link callback, so the vector
    // must also stay unresized after the return, until the links have run. std::vector<bool> does
    // not compile here, because its out[i] is a proxy and not a bool&.
    static bool FromJson(const nlohmann::json& j, std::vector<E>& out, LinkContext& ctx) {
        if (!j.is_array()) return ctx.Fail("expected an array"), false;
        out.clear();
        out.reserve(j.size());
        // Every element is created before the first one is read; growing between reads could move
        // elements whose addresses a callback already holds.
        for (size_t i = 0; i < j.size(); ++i) out.emplace_back();
        // Elements are linked in place: the vector must not grow after this point.
        for (size_t i = 0; i < j.size(); ++i)
            if (!FieldTraits<E>::FromJson(j[i], out[i], ctx)) return false;
        return true;
    }
    // Each element gets exactly one word, so a vector of glm::vec3, which needs three, can come
    // from JSON but not from words. No words give an empty vector. The temporary keeps the field
    // intact when an element fails.
    static bool FromWords(std::span<const std::string> w, std::vector<E>& out, std::string& err) {
        std::vector<E> tmp(w.size());
        for (size_t i = 0; i < w.size(); ++i)
            if (!FieldTraits<E>::FromWords(w.subspan(i, 1), tmp[i], err)) return false;
        out = std::move(tmp);
        return true;
    }
    // The count is compared first, which keeps subspan in range; an empty vector matches an empty
    // word list.
    static bool Matches(const std::vector<E>& v, std::span<const std::string> w) {
        if (w.size() != v.size()) return false;
        for (size_t i = 0; i < v.size(); ++i)
            if (!FieldTraits<E>::Matches(v[i], w.subspan(i, 1))) return false;
        return true;
    }
    // Gives "[1 2 3]", or "[]" when empty.
    static std::string Describe(const std::vector<E>& v) {
        std::string s = "[";
        for (size_t i = 0; i < v.size(); ++i) {
            if (i) s += ' ';
            s += FieldTraits<E>::Describe(v[i]);
        }
        return s + "]";
    }
};

}  // namespace vesmara
