/*
 * Turns messages, dictionaries and lists into single log lines and passes each to the current
 * engine's log. Parameter tables and vectors are flat and written in one loop, while JSON is
 * walked recursively: the dictionary and list walkers hand each element to LogJsonValue, which
 * either walks deeper or writes a line. Each line ends in Write, which looks the engine up again
 * for every call, so nothing is kept between calls.
 */
#include "diagnostics/Debugger.h"

#include <string>

#include "platform/binding.h"
#include "platform/engine.h"

namespace vesmara {

namespace {

void Write(std::string_view line, LogLevel level) {
    if (Engine* engine = Engine::CurrentOrNull()) engine->GetLog().Write(line, level);
}

void Entry(std::string_view head, std::string_view value) {
    std::string line;
    // The 7 is the length of " value:", so appending the parts never has to grow the buffer.
    line.reserve(head.size() + value.size() + 7);
    line.append(head).append(" value:").append(value);
    Write(line, LogLevel::Info);
}

// A JSON scalar's text: a text unchanged, numbers in decimal, truth values as True/False,
// nothing as the empty text.
std::string JsonText(const nlohmann::ordered_json& v) {
    // Strings are taken out before dump, which would put them in quotes and escape characters.
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "True" : "False";
    if (v.is_null()) return "";
    return v.dump();
}

// Declared ahead because LogJsonValue and the two walkers call each other.
void LogJsonDictionary(const nlohmann::ordered_json& dictionary);
void LogJsonList(const nlohmann::ordered_json& list);

// The head is used only for a scalar, so {"a":{"b":1}} writes just "key:b value:1" and "a" does
// not appear.
void LogJsonValue(std::string_view head, const nlohmann::ordered_json& v) {
    if (v.is_object())
        LogJsonDictionary(v);
    else if (v.is_array())
        LogJsonList(v);
    else
        Entry(head, JsonText(v));
}

void LogJsonDictionary(const nlohmann::ordered_json& dictionary) {
    for (const auto& [key, value] : dictionary.items()) LogJsonValue("key:" + key, value);
}

void LogJsonList(const nlohmann::ordered_json& list) {
    // Indices start again in each nested list: [5,[6]] writes "count:0 value:5", then "count:0
    // value:6".
    for (size_t i = 0; i < list.size(); ++i) LogJsonValue("count:" + std::to_string(i), list[i]);
}

}  // namespace

void Debugger::Info(std::string_view message) {
    Write(message, LogLevel::Info);
}
void Debugger::Error(std::string_view message) {
    Write(message, LogLevel::Error);
}
void Debugger::Warn(std::string_view message) {
    Write(message, LogLevel::Warning);
}

void Debugger::Log(std::string_view) {}

void Debugger::Log(const SceneParam& dictionary) {
    // Parameter values hold no nested tables: every entry is one line. Nothing (an empty
    // value) gives an empty value text.
    for (const auto& [key, value] : dictionary)
        Entry("key:" + ParamToString(key),
              std::holds_alternative<std::monostate>(value) ? std::string() : ParamToString(value));
}

void Debugger::Log(const std::vector<ParamValue>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        Entry("count:" + std::to_string(i), std::holds_alternative<std::monostate>(list[i])
                                                ? std::string()
                                                : ParamToString(list[i]));
}

void Debugger::Log(const nlohmann::ordered_json& value) {
    if (value.is_object())
        LogJsonDictionary(value);
    else if (value.is_array())
        LogJsonList(value);
}

void DescribeDebugger(StaticBinding& b) {
    b.Operation("Info", [](ScriptArgs& args) { Debugger::Info(args.Rest(0)); })
        .Operation("Warn", [](ScriptArgs& args) { Debugger::Warn(args.Rest(0)); })
        .Operation("Error", [](ScriptArgs& args) { Debugger::Error(args.Rest(0)); })
        .Operation("Log", [](ScriptArgs& args) { Debugger::Log(args.Rest(0)); });
}

}  // namespace vesmara
