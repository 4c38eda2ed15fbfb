/*
 * Joins the pieces of an underscore-separated name in one pass, raising the first letter of each,
 * and registers the conversion with the script binding.
 */
#include "diagnostics/StringUtils.h"

#include "platform/binding.h"

namespace vesmara {

std::string StringUtils::SnakeToPascal(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    bool pieceStart = true;
    for (char c : value) {
        if (c == '_') {
            pieceStart = true;
            continue;
        }
        // A leading digit uses up the piece's start: "a_1b" gives "A1b".
        if (pieceStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        pieceStart = false;
        out += c;
    }
    return out;
}

void DescribeStringUtils(StaticBinding& b) {
    b.Operation("SnakeToPascal",
                [](ScriptArgs& args) { (void)StringUtils::SnakeToPascal(args.Rest(0)); });
}

}  // namespace vesmara
