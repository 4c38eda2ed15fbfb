/*
 * Checks Base64Encode and Base64Decode against fixed vectors, the full alphabet, high bytes,
 * malformed texts and random buffers. The encoder turns a byte vector into text; the decoder
 * returns an optional that is empty when the text is rejected, so tests look at has_value() before
 * they read the bytes. One table of pairs serves both directions.
 */
#include "settings/Base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace vesmara {
namespace {

std::vector<uint8_t> BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}

// RFC 4648 section 10.
struct Rfc4648Case {
    std::string_view bytes;
    std::string_view text;
};
constexpr Rfc4648Case Rfc4648Cases[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, EncodesRfc4648Vectors) {
    for (const auto& c : Rfc4648Cases) {
        EXPECT_EQ(Base64Encode(BytesOf(c.bytes)), c.text) << "bytes \"" << c.bytes << "\"";
    }
}

TEST(Base64, DecodesRfc4648Vectors) {
    for (const auto& c : Rfc4648Cases) {
        const auto bytes = Base64Decode(c.text);
        ASSERT_TRUE(bytes.has_value()) << "text \"" << c.text << "\"";
        EXPECT_EQ(*bytes, BytesOf(c.bytes)) << "text \"" << c.text << "\"";
    }
}

TEST(Base64, UsesTheWholeStandardAlphabet) {
    // 0x00 0x10 0x83 ... spells every sextet 0..63 in order.
    std::vector<uint8_t> bytes;
    // Each pass packs four consecutive sextets into 24 bits and splits them into three bytes. With
    // i = 4 the group is 0x105187, giving 0x10 0x51 0x87, which encodes as "EFGH".
    for (uint32_t i = 0; i < 64; i += 4) {
        const uint32_t group = (i << 18) | ((i + 1) << 12) | ((i + 2) << 6) | (i + 3);
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        bytes.push_back(static_cast<uint8_t>(group >> 8));
        bytes.push_back(static_cast<uint8_t>(group));
    }
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    EXPECT_EQ(Base64Encode(bytes), alphabet);
    EXPECT_EQ(Base64Decode(alphabet), bytes);
}

TEST(Base64, EncodesHighBytesWithoutSignProblems) {
    const std::vector<uint8_t> bytes = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB};
    EXPECT_EQ(Base64Encode(bytes), "//79/Ps=");
    EXPECT_EQ(Base64Decode("//79/Ps="), bytes);
}

TEST(Base64, RejectsInvalidTexts) {
    struct Case {
        // A std::string can hold the NUL case, built with an explicit length of 4; a plain C
        // string would end after "Zm".
        std::string text;
        const char* why;
    };
    // Unused bits under padding must be zero: 'h' is 33 (100001), so "Zh==" leaves 0001 over,
    // while "Zg==" with 'g' = 32 is accepted.
    const Case cases[] = {
        {"Z", "one character"},
        {"Zg", "no padding"},
        {"Zg=", "short padding"},
        {"Zm9vY", "length 5"},
        {"Zg==Zg==", "padding inside the text"},
        {"Zm=v", "padding before a data character"},
        {"Z===", "three padding characters"},
        {"====", "only padding"},
        {"Zm9v\n", "line feed"},
        {"Zm9v\nYmFy", "line break inside"},
        {"Zm 9", "space"},
        {"Zm9-", "URL-safe minus"},
        {"Zm9_", "URL-safe underscore"},
        {"Zm9.", "dot"},
        {std::string("Zm\0v", 4), "NUL character"},
        {"Zm\x80v", "byte above 0x7F"},
        {"Zh==", "non-zero bits under two padding characters"},
        {"Zm9=", "non-zero bits under one padding character"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Base64Decode(c.text).has_value()) << c.why;
    }
}

TEST(Base64, RoundTripsRandomBuffersOfEveryLengthUpTo70) {
    // The seed is fixed, so a failing length can be reproduced with the same bytes.
    const unsigned seed = 20240611;
    std::printf("Base64 round trip seed %u\n", seed);
    std::mt19937 random(seed);
    for (size_t length = 0; length <= 70; ++length) {
        std::vector<uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        const std::string text = Base64Encode(bytes);
        // Three bytes, or a started group of them, become four characters: length 0 gives 0, 1
        // gives 4, 4 gives 8 and 70 gives 96.
        EXPECT_EQ(text.size(), (length + 2) / 3 * 4) << "length " << length;
        const auto back = Base64Decode(text);
        ASSERT_TRUE(back.has_value()) << "length " << length << " text " << text;
        EXPECT_EQ(*back, bytes) << "length " << length << " seed " << seed;
    }
}

}  // namespace
}  // namespace vesmara
