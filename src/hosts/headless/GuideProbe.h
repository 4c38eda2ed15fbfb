// GuideProbe: what the headless host asks of the guide's own code to run and check a visit
// (the scene stack, the shown screen's table, the text table, the collection). The guide
// fills it in; a part not built yet answers with "not available yet".
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/scene_param.h"

namespace vesmara {

class Engine;

struct ProbeResult {
    bool ok = true;
    std::string error;  // when !ok
    static ProbeResult Fail(std::string e) { return {false, std::move(e)}; }
};

class GuideProbe {
public:
    virtual ~GuideProbe() = default;
    virtual const char* FirstScreen() const { return "StartScene"; }
    // The stack's screen names, bottom first; nullopt when there is no scene stack.
    virtual std::optional<std::vector<std::string>> Stack(Engine&) const { return std::nullopt; }
    // The shown screen's parameter table; nullopt when there is no scene stack.
    virtual std::optional<SceneParamPtr> CurrentParam(Engine&) const { return std::nullopt; }
    // Opens a screen through the scene stack (push or replace) with a table.
    virtual ProbeResult OpenScreen(Engine&, const std::string&, bool /*replace*/,
                                   SceneParamPtr) const {
        return ProbeResult::Fail("the scene stack is not available yet");
    }
    // A catalogue record for "Collections:N" in a script's table, or null.
    virtual std::shared_ptr<ParamRecord> CollectionRecord(int) const { return nullptr; }
    // The current text table's value for a key; nullopt when there are no text tables.
    virtual std::optional<std::optional<std::string>> TextFor(const std::string&) const {
        return std::nullopt;
    }
};

}  // namespace vesmara
