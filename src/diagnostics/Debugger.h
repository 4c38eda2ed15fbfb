// Debugger: writes texts, dictionaries and lists to the engine's log, one line per entry.
//
// - Info, Warn and Error write the message as a line of that level. Log of a plain text
//   writes nothing.
// - Log of a dictionary writes "key:K value:V" for each entry in the dictionary's own order;
//   Log of a list writes "count:I value:V" for each item. A value that is itself a
//   dictionary or a list writes its own lines in place, with no heading line. A value that is
//   nothing writes an empty value text.
// - Dictionaries are scene parameter tables or JSON objects (in their stored order); lists are
//   JSON arrays or vectors of parameter values.
// - Without a running engine nothing is written.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene_param.h"

namespace vesmara {

class StaticBinding;

class Debugger {
public:
    Debugger() = delete;

    static void Info(std::string_view message);
    static void Error(std::string_view message);
    static void Warn(std::string_view message);

    static void Log(std::string_view message);
    static void Log(const char* message) { Log(std::string_view(message ? message : "")); }
    static void Log(const std::string& message) { Log(std::string_view(message)); }
    static void Log(const SceneParam& dictionary);
    static void Log(const std::vector<ParamValue>& list);
    // An object is a dictionary, an array a list; any other value writes nothing, as a text.
    static void Log(const nlohmann::ordered_json& value);
};

// Has no state and no operations; nothing in the guide uses it.
class NativePlugin {
public:
    NativePlugin() = default;
};

void DescribeDebugger(StaticBinding& b);

}  // namespace vesmara
