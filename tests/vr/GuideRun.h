// A run of the guide over a copy of the bundled screens, templates and texts, for the VR
// selection and intermediate screens: a first screen "Boot" with only the managers, small
// stand-ins for the three on-site screens, and helpers to open screens, press buttons by their
// handler, and read the stack, the tables, the analytics reports and the log.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/ui.h"
#include "positioning/LocationManager.h"
#include "settings/DataManager.h"
#include "settings/TextManager.h"
#include "shell/GuideTypes.h"
#include "shell/SceneManager.h"

namespace vesmara::testing_vr {

namespace fs = std::filesystem;

inline std::string Screen(std::string_view name) {
    return "Resources/Scenes/" + std::string(name);
}

class GuideRun : public ::testing::Test {
protected:
    GuideRun() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-vrsel-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        const fs::path assets(VESMARA_SOURCE_ASSETS);
        for (const char* folder : {"Resources", "Prefabs", "Text"})
            fs::copy(assets / folder, root_ / folder, fs::copy_options::recursive);
        Write("Scenes/Boot", R"({"objects":[
            {"name":"SceneManager","components":[{"type":"SceneManager"}]},
            {"name":"DataManager","components":[{"type":"DataManager"}]},
            {"name":"LocationManager","components":[{"type":"LocationManager"}]}]})");
        for (const char* site : {"Vesmara", "Kanzeonji", "Kyakukan"})
            Write(std::string("Scenes/") + site,
                  std::string(R"({"objects":[{"name":"OnSite)") + site + "\"}]}");
        RegisterGuideTypes(registry_);
    }
    ~GuideRun() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void Write(const std::string& resource, std::string_view text) {
        const fs::path file = root_ / (resource + ".json");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    void Remove(const std::string& resource) {
        std::error_code ec;
        fs::remove(root_ / (resource + ".json"), ec);
    }

    // Launches Boot in English; `before` sets up the phone first (location, network).
    void Start(const std::function<void(Engine&)>& before = nullptr) {
        engine_.reset();
        resources_ = std::make_unique<ResourceStore>(root_);
        prefs_.DeleteAll();
        prefs_.SetInt("LanguageType", 10);
        engine_ = std::make_unique<Engine>(registry_, *resources_, prefs_);
        log_.clear();
        events_.clear();
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
        engine_->GetDisplay().HostSetSize(1080, 1920);
        if (before) before(*engine_);
        if (!engine_->Launch("Boot")) throw std::runtime_error("the first screen does not load");
        Frames(1);
        TextManager::Init(DataManager::Instance()->getLanguageType());
    }

    // Pushes `name` with `table` through the stack and lets its load and start run.
    void Open(std::string_view name, SceneParamPtr table = nullptr) {
        SceneManager::Instance()->PushScene(Screen(name), std::move(table));
        Frames(2);
    }

    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine_->Step();
            for (OutputEvent& ev : engine_->Out().Drain()) events_.push_back(std::move(ev));
        }
    }
    void RunFor(double seconds) {
        const double end = E().Time() + seconds;
        while (E().Time() < end - 1e-9) Frames(1);
    }

    // Presses the first active button bound to `handler` in the input phase of one frame.
    void Press(std::string_view handler) {
        Button* hit = nullptr;
        for (Component* c : E().ComponentsOfType("Button", true))
            for (const HandlerBinding& h : static_cast<Button*>(c)->onClick)
                if (h.handler == handler && !hit) hit = static_cast<Button*>(c);
        if (!hit) throw std::runtime_error("no active button bound to " + std::string(handler));
        E().QueueInput([hit](Engine&) { hit->Press(); });
        Frames(1);
    }

    // A fix (longitude, latitude) as the phone reports it.
    void Fix(glm::vec2 p) { E().Location().HostSetData({p.y, p.x, 0.0f, 5.0f, E().Time() + 1.0}); }

    std::vector<std::string> Reports() const {
        std::vector<std::string> screens;
        for (const OutputEvent& ev : events_)
            if (ev.kind == "analytics" && ev.data.at("call") == "screen")
                screens.push_back(ev.data.at("screen"));
        return screens;
    }
    bool Logged(std::string_view line) const {
        for (const std::string& l : log_)
            if (l == line) return true;
        return false;
    }
    std::vector<std::string> Stack() const { return SceneManager::Instance()->SceneNames(); }
    const SceneParamPtr& Table() const { return SceneManager::Instance()->CurrentSceneParam(); }
    Engine& E() { return *engine_; }
    LocationManager& Location() { return *LocationManager::Instance(); }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    MemoryPreferences prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<OutputEvent> events_;
    std::vector<std::string> log_;
};

// A table as "key=value" texts with the value's kind, in key order: "Scene=text:Vesmara".
inline std::vector<std::string> Describe(const SceneParamPtr& table) {
    std::vector<std::string> out;
    if (!table) return out;
    for (const auto& [key, value] : *table) {
        const char* kind = std::holds_alternative<int32_t>(value)       ? "int:"
                           : std::holds_alternative<std::string>(value) ? "text:"
                                                                        : "other:";
        out.push_back(ParamToString(key) + "=" + kind + ParamToString(value));
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace vesmara::testing_vr
