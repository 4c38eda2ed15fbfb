// Fuzz target for the stored form of a list (src/settings/StoredList.h).
//
// The input goes in twice: as the stored text (Base64, then records) and as the record bytes.
// Either read must give a list, or a problem and the empty list, and must stay within the input. A
// list that reads back is written again and read again: the same list must come out, and the
// written buffer must have the exact stored shape.
//
// Seeds: fuzz/corpus/stored_list/ (list_N.b64 texts, list_N.bin buffers, broken_*).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Base64.h"
#include "settings/StoredList.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "fuzz_stored_list: %s\n", what);
        std::abort();
    }
}

void CheckResult(const vesmara::IntListReadResult& read) {
    Check(read.Ok() || read.values.empty(), "an unreadable list reads as the empty list");
    if (!read.Ok()) Check(read.problem.back() == '.', "a problem is one whole sentence");
}

void CheckRewrite(const std::vector<int32_t>& values) {
    const std::vector<uint8_t> buffer = vesmara::EncodeIntListRecords(values);
    Check(buffer.size() >= 256 && (buffer.size() & (buffer.size() - 1)) == 0,
          "the buffer is 256, 512, ... bytes");

    const vesmara::IntListReadResult fromBytes = vesmara::ReadIntListRecords(buffer);
    CheckResult(fromBytes);
    Check(fromBytes.Ok(), "a written buffer reads back");
    Check(fromBytes.values == values, "a written buffer reads back as the same list");

    const std::string text = vesmara::SerializeIntList(values);
    Check(text == vesmara::Base64Encode(buffer), "the stored text is Base64 of the buffer");
    const vesmara::IntListReadResult fromText = vesmara::DeserializeIntList(text);
    CheckResult(fromText);
    Check(fromText.Ok(), "a written text reads back");
    Check(fromText.values == values, "a written text reads back as the same list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // As a stored text.
    const vesmara::IntListReadResult fromText = vesmara::DeserializeIntList(text);
    CheckResult(fromText);
    if (fromText.Ok()) CheckRewrite(fromText.values);

    // The Base64 decoder alone: whatever it accepts re-encodes to the same text.
    if (const auto decoded = vesmara::Base64Decode(text)) {
        Check(vesmara::Base64Encode(*decoded) == text, "accepted Base64 re-encodes to itself");
    }

    // As record bytes.
    const vesmara::IntListReadResult fromBytes = vesmara::ReadIntListRecords(bytes);
    CheckResult(fromBytes);
    if (fromBytes.Ok()) CheckRewrite(fromBytes.values);
    return 0;
}
