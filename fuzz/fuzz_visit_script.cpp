// Any byte string must read without a crash into either commands or one error. Commands come
// in line order, each a known verb with its words; an error names a line within the text and
// says something.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>

#include "hosts/headless/VisitScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto result = vesmara::ParseVisitScript(text, "fuzz.visit");

    if (const auto* error = std::get_if<vesmara::VisitParseError>(&result)) {
        const size_t lineEnds = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        if (error->line < 1 || static_cast<size_t>(error->line) > lineEnds + 1) std::abort();
        if (error->message.empty() || error->file != "fuzz.visit") std::abort();
        if (error->Text().rfind("fuzz.visit:" + std::to_string(error->line) + ": ", 0) != 0)
            std::abort();
        return 0;
    }

    const auto& script = std::get<vesmara::VisitScript>(result);
    int previousLine = 0;
    for (const vesmara::VisitCommand& command : script.commands) {
        if (command.line <= previousLine || command.verb.empty()) std::abort();
        previousLine = command.line;
        if ((command.verb == "expect") == command.kind.empty()) std::abort();
        // Touch every word the way an executor would.
        for (const std::string& word : command.args) {
            if (word.find('\n') != std::string::npos || word.find('\r') != std::string::npos)
                std::abort();
            if (const auto number = vesmara::ParseNumber(word)) {
                if (const auto integer = vesmara::ParseInteger(word)) {
                    // An integer word reads as a number too, and the two agree closely.
                    const double asDouble = static_cast<double>(*integer);
                    if (std::fabs(*number - asDouble) > std::fabs(asDouble) * 1e-15) std::abort();
                }
            } else if (vesmara::ParseInteger(word)) {
                std::abort();
            }
        }
    }
    return 0;
}
