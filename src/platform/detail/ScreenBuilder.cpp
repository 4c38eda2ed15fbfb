/*
 * Turns a JSON description into a tree of objects with components, or into one error text. It
 * works in two passes: BuildObject walks the objects depth-first and postpones references between
 * them, then ResolveLinks looks those up, so an object may refer to one further down. Each file
 * gets its own ScreenBuilder, which keeps ids, paths and names local to it; a nested template is
 * built and linked by an inner builder before the outer file changes it. pointer_ follows the walk
 * and must be right before Fail is called. Any error discards the whole tree.
 */
#include "platform/detail/ScreenBuilder.h"

#include <unordered_map>

#include "platform/engine.h"
#include "platform/math.h"

namespace vesmara {

namespace {
// Compared with the builder's depth, where the outermost file is 0, so a chain may hold 16
// templates below that file.
constexpr int kMaxTemplateDepth = 16;

// One JSON pointer step for an object key: "~" and "/" are written "~0" and "~1".
std::string Step(std::string_view key) {
    std::string s = "/";
    for (char c : key) {
        if (c == '~')
            s += "~0";
        else if (c == '/')
            s += "~1";
        else
            s += c;
    }
    return s;
}
}  // namespace

// Serves one Build call: the error, the links and the lookup tables are not reset afterwards. It
// is also the LinkContext that field readers receive, which is how they report errors and postpone
// references.
class ScreenBuilder final : public LinkContext {
public:
    ScreenBuilder(Engine& engine, std::string file, int depth)
        : engine_(engine), file_(std::move(file)), depth_(depth) {}

    BuildResult Build(const nlohmann::json& data) {
        BuildResult result;
        if (!data.is_object()) {
            Fail("expected an object with \"objects\"");
        } else {
            for (const auto& [key, value] : data.items()) {
                // "note" is accepted here, in objects and in components, and is never read, which
                // leaves room for remarks in the JSON.
                if (key != "objects" && key != "note") {
                    pointer_ = Step(key);
                    Fail("unknown key \"" + key + "\"");
                }
            }
            const auto it = data.find("objects");
            // The first test matters for the message as well: after an unknown key, pointer_ must
            // keep naming that key.
            if (error_.empty() && (it == data.end() || !it->is_array())) {
                pointer_ = "/objects";
                Fail("expected an array of objects");
            }
            if (error_.empty()) {
                for (size_t i = 0; i < it->size() && error_.empty(); ++i) {
                    auto root = BuildObject((*it)[i], nullptr, "/objects/" + std::to_string(i));
                    if (root) result.roots.push_back(std::move(root));
                }
            }
        }
        // Links are resolved only after a complete walk. After a failure the lookup tables can
        // hold pointers to objects that are already destroyed.
        if (error_.empty()) ResolveLinks();
        if (!error_.empty()) {
            // Linking can fail with all roots built, so they are dropped here to keep the result
            // all or nothing.
            result.roots.clear();
            result.error = error_;
        }
        return result;
    }

    // Gives BuildFromResource, a free function, a way to set the path on roots that no outer file
    // has instantiated.
    static void MarkTemplate(SceneObject& root, std::string_view path) {
        root.templatePath_ = std::string(path);
    }

    // --- LinkContext ---
    void Fail(std::string message) override {
        // Only the first error is kept, so a caller further up may fail again without hiding the
        // cause. A message reads like "menu.json: /objects/0/name: expected a text".
        if (error_.empty()) error_ = file_ + ": " + (pointer_.empty() ? "/" : pointer_) + ": " + message;
    }
    void LinkObject(const nlohmann::json& id,
                    std::function<std::string(SceneObject*)> assign) override {
        // The current pointer_ is stored with the link, because by the time the link is resolved
        // the walk has moved on. The id is copied into the link.
        links_.push_back({id, std::move(assign), pointer_});
    }
    bool TemplateExists(std::string_view path) const override {
        return engine_.Resources().HasTemplate(path);
    }

private:
    struct Link {
        nlohmann::json id;
        std::function<std::string(SceneObject*)> assign;
        std::string pointer;
    };

    std::shared_ptr<SceneObject> MakeObject(std::string name) {
        auto o = std::make_shared<SceneObject>(engine_, std::move(name));
        // The object gets its own handle here, since the shared pointer does not exist until
        // make_shared returns.
        o->self_ = o;
        return o;
    }

    // Records what references may call the object: its id, its path and its name. A path or
    // name that two objects share stands for neither.
    bool Remember(SceneObject* o, const std::string& path, const nlohmann::json& j,
                  const std::string& ptr) {
        if (auto id = j.find("id"); id != j.end()) {
            pointer_ = ptr + "/id";
            // Fail returns nothing; the comma lets one statement report the error and return the
            // failure value. The same form is used throughout the class.
            if (!id->is_string()) return Fail("expected a text"), false;
            // Unlike a shared path or name, a repeated id is an error even when nothing refers to
            // it.
            if (!ids_.emplace(id->get<std::string>(), o).second)
                return Fail("the id \"" + id->get<std::string>() + "\" is used twice"), false;
            pointer_ = ptr;
        }
        for (auto* table : {&paths_, &names_}) {
            auto [it, inserted] = table->emplace(table == &paths_ ? path : o->Name(), o);
            // The entry stays in the table as null instead of being erased, so a third object with
            // the same name cannot claim it, and Resolve can tell "shared" from "unknown".
            if (!inserted) it->second = nullptr;
        }
        return true;
    }

    // Builds one object and everything below it, or returns null after an error. With a "template"
    // the object starts as the template's root, and the other keys then override its name, active
    // state and transform or append components and children.
    std::shared_ptr<SceneObject> BuildObject(const nlohmann::json& j, SceneObject* parent,
                                             const std::string& ptr) {
        pointer_ = ptr;
        if (!j.is_object()) return Fail("expected an object"), nullptr;
        static const char* const kKeys[] = {"name",  "id",       "active",     "position",
                                            "rotation", "euler", "scale",      "components",
                                            "children", "template", "note"};
        for (const auto& [key, value] : j.items()) {
            bool known = false;
            for (const char* k : kKeys) known = known || key == k;
            if (!known) {
                pointer_ = ptr + Step(key);
                return Fail("unknown key \"" + key + "\""), nullptr;
            }
        }
        std::shared_ptr<SceneObject> o;
        if (auto t = j.find("template"); t != j.end()) {
            pointer_ = ptr + "/template";
            if (!t->is_string()) return Fail("expected a template path"), nullptr;
            // Done before the other keys are read, because they change what the template supplied.
            o = BuildTemplate(t->get<std::string>());
            if (!o) return nullptr;
        } else {
            o = MakeObject("");
        }
        // Back to the object itself after the template step; the "+=" on pointer_ in the checks
        // below relies on it.
        pointer_ = ptr;
        if (auto n = j.find("name"); n != j.end()) {
            if (!n->is_string()) return pointer_ += "/name", Fail("expected a text"), nullptr;
            o->name_ = n->get<std::string>();
        } else if (o->templatePath_.empty()) {
            // An object from a template may omit its name, as the template's root already has one.
            // A non-empty templatePath_ is the sign of that.
            return Fail("an object needs a \"name\""), nullptr;
        }
        if (auto a = j.find("active"); a != j.end()) {
            if (!a->is_boolean()) return pointer_ += "/active", Fail("expected true or false"), nullptr;
            o->activeSelf_ = a->get<bool>();
        }
        if (!ReadTransform(j, *o, ptr)) return nullptr;
        o->parent_ = parent;
        std::string path = parent ? PathOf(parent) + "/" + o->name_ : o->name_;
        // Recorded before the children are built, since each child forms its own path from this
        // entry: "Label" under "Menu/Button" becomes "Menu/Button/Label".
        pathOf_[o.get()] = path;
        if (!Remember(o.get(), path, j, ptr)) return nullptr;

        if (auto cs = j.find("components"); cs != j.end()) {
            pointer_ = ptr + "/components";
            if (!cs->is_array()) return Fail("expected an array of components"), nullptr;
            for (size_t i = 0; i < cs->size(); ++i)
                if (!BuildComponent((*cs)[i], *o, ptr + "/components/" + std::to_string(i)))
                    return nullptr;
        }
        if (auto ch = j.find("children"); ch != j.end()) {
            pointer_ = ptr + "/children";
            if (!ch->is_array()) return Fail("expected an array of objects"), nullptr;
            for (size_t i = 0; i < ch->size(); ++i) {
                auto child = BuildObject((*ch)[i], o.get(), ptr + "/children/" + std::to_string(i));
                if (!child) return nullptr;
                // The child joins only once it is complete. Moving the shared pointer does not
                // move the object, so the raw pointers in the lookup tables stay valid.
                o->children_.push_back(std::move(child));
            }
        }
        return o;
    }

    std::string PathOf(SceneObject* o) const {
        auto it = pathOf_.find(o);
        return it == pathOf_.end() ? o->name_ : it->second;
    }

    bool ReadTransform(const nlohmann::json& j, SceneObject& o, const std::string& ptr) {
        // Copies a fixed-length array of numbers into `out`. A missing key counts as success and
        // leaves `out` as it was, which is how the preset values below survive.
        auto vec = [&](const char* key, int n, float* out) {
            auto it = j.find(key);
            if (it == j.end()) return true;
            pointer_ = ptr + "/" + key;
            if (!it->is_array() || it->size() != static_cast<size_t>(n))
                return Fail("expected an array of " + std::to_string(n) + " numbers"), false;
            for (int i = 0; i < n; ++i) {
                const auto& v = (*it)[static_cast<size_t>(i)];
                if (!v.is_number())
                    return Fail("expected an array of " + std::to_string(n) + " numbers"), false;
                out[i] = v.get<float>();
            }
            return true;
        };
        Transform& t = o.transform_;
        // Preloaded from the object, so a template instance that gives only "position" keeps the
        // template's scale and rotation.
        float p[3] = {t.localPosition.x, t.localPosition.y, t.localPosition.z};
        float s[3] = {t.localScale.x, t.localScale.y, t.localScale.z};
        float q[4] = {t.localRotation.x, t.localRotation.y, t.localRotation.z, t.localRotation.w};
        float e[3] = {0, 0, 0};
        if (!vec("position", 3, p) || !vec("scale", 3, s) || !vec("rotation", 4, q) ||
            !vec("euler", 3, e))
            return false;
        if (j.contains("rotation") && j.contains("euler")) {
            pointer_ = ptr;
            return Fail("give \"rotation\" or \"euler\", not both"), false;
        }
        t.localPosition = {p[0], p[1], p[2]};
        t.localScale = {s[0], s[1], s[2]};
        // "euler" replaces the rotation outright. Otherwise q holds either the file's x, y, z, w
        // or the object's present rotation, and is normalized in both cases.
        if (j.contains("euler"))
            t.localRotation = QuatFromEuler({e[0], e[1], e[2]});
        else
            t.localRotation = Normalized(MakeQuat(q[0], q[1], q[2], q[3]));
        return true;
    }

    bool BuildComponent(const nlohmann::json& j, SceneObject& o, const std::string& ptr) {
        pointer_ = ptr;
        if (!j.is_object()) return Fail("expected a component object"), false;
        auto type = j.find("type");
        if (type == j.end() || !type->is_string())
            return Fail("a component needs a \"type\""), false;
        const TypeInfo* info = engine_.Types().Find(type->get<std::string>());
        pointer_ = ptr + "/type";
        // A static type is reported as unknown, just like a name that is not registered.
        if (!info || info->IsStatic())
            return Fail("unknown component type \"" + type->get<std::string>() + "\""), false;
        std::shared_ptr<Component> c = info->factory();
        // Owner, type and handle are set before any field is read, so they are in place when
        // fromJson receives the component.
        c->owner_ = &o;
        c->type_ = info;
        c->self_ = c;
        for (const auto& [key, value] : j.items()) {
            if (key == "type" || key == "note") continue;
            // The key is escaped as a pointer step: a field called "a/b" shows up as "/a~1b".
            pointer_ = ptr + Step(key);
            if (key == "enabled") {
                if (!value.is_boolean()) return Fail("expected true or false"), false;
                c->enabled_ = value.get<bool>();
                continue;
            }
            const FieldAccess* field = info->FindField(key);
            // A field that exists but has no JSON reader gets the same error as one that does not
            // exist.
            if (!field || !field->fromJson)
                return Fail("unknown field \"" + key + "\" of " + info->name), false;
            if (!field->fromJson(c.get(), value, *this)) return false;
        }
        // Added last, so a component whose fields failed never reaches the object.
        o.components_.push_back(std::move(c));
        return true;
    }

    std::shared_ptr<SceneObject> BuildTemplate(const std::string& path) {
        // This also ends a template that includes itself, directly or through others, which would
        // otherwise recurse without end.
        if (depth_ >= kMaxTemplateDepth)
            return Fail("templates nested too deeply at \"" + path + "\""), nullptr;
        auto loaded = engine_.Resources().LoadJson(path);
        if (!loaded.json) return Fail(loaded.error), nullptr;
        // The inner builder gets the template's own file name, so its errors point into that file.
        // It resolves the template's links itself; the outer file can refer to the instance's root
        // but not to objects inside the template.
        ScreenBuilder inner(engine_, loaded.file, depth_ + 1);
        BuildResult r = inner.Build(*loaded.json);
        // The inner error already carries a file and a pointer, so the message shows both places:
        // where the template is used and what failed in it.
        if (!r.Ok()) return Fail("in template \"" + path + "\": " + r.error), nullptr;
        if (r.roots.size() != 1)
            return Fail("the template \"" + path + "\" must hold exactly one object"), nullptr;
        // When the template's root itself came from another template, this overwrites the inner
        // path, so the object carries the one its user named.
        r.roots[0]->templatePath_ = path;
        return r.roots[0];
    }

    // The object an id, path or name stands for; null when none does, with `ambiguous` set
    // when it is a path or name that more than one object has.
    SceneObject* Resolve(const nlohmann::json& id, bool& ambiguous) const {
        ambiguous = false;
        if (!id.is_string()) return nullptr;
        const std::string key = id.get<std::string>();
        // Ids win over paths, and paths over names. With a root "Panel" and another object
        // "Menu/Panel", the name is shared, but "Panel" still finds the root because that is its
        // whole path.
        if (auto it = ids_.find(key); it != ids_.end()) return it->second;
        for (const auto* table : {&paths_, &names_})
            if (auto it = table->find(key); it != table->end()) {
                // A null entry ends the search: a shared path is reported as ambiguous even if the
                // names table could answer.
                ambiguous = it->second == nullptr;
                return it->second;
            }
        return nullptr;
    }

    void ResolveLinks() {
        for (Link& link : links_) {
            // Errors from here on name the field that made the reference, not the place where the
            // walk ended.
            pointer_ = link.pointer;
            bool ambiguous = false;
            SceneObject* target = Resolve(link.id, ambiguous);
            if (!target) {
                // dump() writes the id as JSON and so brings its own quotes; an id that is not a
                // text, such as 5, is reported as no object.
                Fail(ambiguous ? "more than one object is " + link.id.dump() + " in this file"
                               : "no object " + link.id.dump() + " in this file");
                return;
            }
            // The callback stores the target and answers with an error text; an empty one means it
            // was accepted.
            std::string err = link.assign(target);
            if (!err.empty()) {
                Fail(err);
                return;
            }
        }
    }

    Engine& engine_;
    std::string file_;
    int depth_;
    std::string pointer_;
    std::string error_;
    std::vector<Link> links_;
    // These tables do not own the objects; the tree under construction does.
    std::unordered_map<std::string, SceneObject*> ids_;
    std::unordered_map<std::string, SceneObject*> paths_;
    std::unordered_map<std::string, SceneObject*> names_;
    std::unordered_map<const SceneObject*, std::string> pathOf_;
};

BuildResult BuildFromJson(Engine& engine, const nlohmann::json& data, std::string_view fileName) {
    ScreenBuilder builder(engine, std::string(fileName), 0);
    return builder.Build(data);
}

BuildResult BuildFromResource(Engine& engine, std::string_view resourcePath) {
    auto loaded = engine.Resources().LoadJson(resourcePath);
    if (!loaded.json) {
        BuildResult r;
        // No pointer appears in this message, since there is no parsed JSON to point into.
        r.error = loaded.file + ": " + loaded.error;
        return r;
    }
    BuildResult r = BuildFromJson(engine, *loaded.json, loaded.file);
    // Only resources under "Prefabs/" are marked when loaded directly, and the match is
    // case-sensitive. Nested templates are marked in BuildTemplate whatever their path.
    if (r.Ok() && resourcePath.starts_with("Prefabs/"))
        for (auto& root : r.roots) ScreenBuilder::MarkTemplate(*root, resourcePath);
    return r;
}

}  // namespace vesmara
