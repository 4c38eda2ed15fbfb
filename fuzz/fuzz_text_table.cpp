// Fuzz target for the text table reader (src/settings/TextTable.h).
//
// Any byte string must read without a crash into a table whose keys are valid UTF-8 and free of
// tabs and line breaks, and whose values are valid UTF-8 and hold neither tabs nor carriage
// returns; problems come in strictly rising line order (at most one a line), and every line
// gives at most one entry or one problem.
//
// Seeds: fuzz/corpus/text_table/.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/TextTable.h"

namespace {

// Decodes code point by code point and checks each against the shortest form of its value.
bool IsWellFormedUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = 0;
        uint32_t codePoint = 0;
        if (lead < 0x80) {
            length = 1;
            codePoint = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (codePoint < shortest[length]) return false;
        if (codePoint > 0x10FFFF) return false;
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
        i += length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vesmara::TextTableResult result = vesmara::ParseTextTable(text);

    for (const auto& [key, value] : result.table) {
        if (!IsWellFormedUtf8(key)) std::abort();
        if (key.find_first_of("\t\r\n") != std::string_view::npos) std::abort();
        if (!IsWellFormedUtf8(value)) std::abort();
        if (value.find_first_of("\t\r") != std::string_view::npos) std::abort();
    }
    int previousLine = 0;
    for (const auto& problem : result.problems) {
        if (problem.line <= previousLine || problem.message.empty()) std::abort();
        previousLine = problem.line;
    }
    // Each line takes at least one byte and gives at most one entry or one problem.
    if (result.table.size() + result.problems.size() > size) std::abort();
    return 0;
}
