/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time through a
 * 24-bit group. Encoding looks up each six-bit slice in Alphabet, and decoding uses a reverse
 * table built from that same string at compile time, so the two cannot drift apart. The decoder
 * gives up at the first violation and never returns a partial buffer.
 */
#include "settings/Base64.h"

#include <array>

namespace vesmara {

namespace {

constexpr std::string_view Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Lies above 63, the highest six-bit value, so it cannot be mistaken for a decoded character.
constexpr uint8_t Invalid = 0xFF;

constexpr std::array<uint8_t, 256> MakeDecodeTable() {
    std::array<uint8_t, 256> table{};
    for (auto& entry : table) entry = Invalid;
    for (size_t i = 0; i < Alphabet.size(); ++i) {
        table[static_cast<unsigned char>(Alphabet[i])] = static_cast<uint8_t>(i);
    }
    return table;
}

constexpr std::array<uint8_t, 256> DecodeTable = MakeDecodeTable();

}  // namespace

std::string Base64Encode(std::span<const uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Bytes 1, 2, 3 make 0x010203, which splits into 0, 16, 8, 3 and gives "AQID".
        const uint32_t group =
            (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | uint32_t{bytes[i + 2]};
        text.push_back(Alphabet[(group >> 18) & 0x3F]);
        text.push_back(Alphabet[(group >> 12) & 0x3F]);
        text.push_back(Alphabet[(group >> 6) & 0x3F]);
        text.push_back(Alphabet[group & 0x3F]);
    }
    const size_t rest = bytes.size() - i;
    // Eight bits fill one character and two bits of the next; the other four stay zero. 0xFF
    // becomes "/w==".
    if (rest == 1) {
        const uint32_t group = uint32_t{bytes[i]} << 16;
        text.push_back(Alphabet[(group >> 18) & 0x3F]);
        text.push_back(Alphabet[(group >> 12) & 0x3F]);
        text.append("==");
    } else if (rest == 2) {
        const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
        text.push_back(Alphabet[(group >> 18) & 0x3F]);
        text.push_back(Alphabet[(group >> 12) & 0x3F]);
        text.push_back(Alphabet[(group >> 6) & 0x3F]);
        text.push_back('=');
    }
    return text;
}

std::optional<std::vector<uint8_t>> Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    if (!text.empty() && text.back() == '=') {
        // The length is a non-zero multiple of four here, so size() - 2 is a valid index.
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    }

    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3);
    const size_t dataChars = text.size() - padding;
    for (size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        for (size_t j = 0; j < 4; ++j) {
            const size_t at = i + j;
            uint8_t sextet = 0;
            // Padding places add zero bits; an '=' before them is looked up like any character and
            // found invalid.
            if (at < dataChars) {
                sextet = DecodeTable[static_cast<unsigned char>(text[at])];
                if (sextet == Invalid) return std::nullopt;  // includes a stray '='
            }
            group = (group << 6) | sextet;
        }
        const bool last = i + 4 == text.size();
        const size_t produced = last ? 3 - padding : 3;
        // The bits beyond the last whole byte must be zero, or the text is not canonical.
        if (last && padding == 1 && (group & 0xFF) != 0) return std::nullopt;
        // One byte uses only the top 8 of the 24 bits. "/x==" gives 0xFF1000, whose leftover
        // 0x1000 gets it refused, while "/w==" passes.
        if (last && padding == 2 && (group & 0xFFFF) != 0) return std::nullopt;
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (produced >= 2) bytes.push_back(static_cast<uint8_t>(group >> 8));
        if (produced >= 3) bytes.push_back(static_cast<uint8_t>(group));
    }
    return bytes;
}

}  // namespace vesmara
