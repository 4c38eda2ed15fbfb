// Base64: the text form of a byte buffer, as the preference store keeps stored lists.
//
// Standard alphabet (A-Z a-z 0-9 + /), '=' fill to a multiple of four characters, no line
// breaks. Pure functions; needs nothing else of the system.
//
// The decoder is strict: it accepts exactly what the encoder can produce, so every text it
// accepts re-encodes to itself.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesmara {

// 4 * ceil(size / 3) characters, '=' padded; an empty buffer gives an empty text.
std::string Base64Encode(std::span<const uint8_t> bytes);

// nullopt when the length is not a multiple of four, a character is outside the alphabet
// (whitespace included), '=' stands anywhere but in the last one or two places, or the bits
// that the padding leaves unused are not zero. An empty text gives an empty buffer.
std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text);

}  // namespace vesmara
