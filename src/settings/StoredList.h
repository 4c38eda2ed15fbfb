// StoredList: the stored form of a list of 32-bit integers, the text kept under "Collection".
//
// A list is kept as the Base64 text of a byte buffer: the list written as the object
// serialization records of the system library's generic list of Int32, then zero bytes up to
// the smallest of 256, 512, 1024, ... that holds them. The records, all integers little-endian:
//   1. serialization header   0x00, root id 1, header id -1, major 1, minor 0
//   2. system class record     0x04, object id 1, the list's type name, 3 members
//                              "_items" "_size" "_version", types 7 0 0, primitive types 8 8 8,
//                              then: reference 0x09 to id 2, _size = n, _version = n
//   3. primitive int32 array   0x0F, object id 2, length k, type 8, the n values, k - n zeros
//   4. message end             0x0B
// k is the list's capacity: 0 when empty, else the smallest of 4, 8, 16, ... not below n.
// The writer produces exactly this form; values already stored depend on it.
//
// The reader knows this one shape and nothing else: it never builds the types the bytes name,
// because the stored text comes from outside the program. It accepts what any writer of this
// list may produce: any capacity k >= _size, any _version, any header id, other object ids as
// long as they agree (root id = list id, _items reference = array id), a name length prefix
// longer than needed, and any bytes after the message end record. Anything else reads as the
// empty list with a problem, never as a failure. Pure functions; needs nothing else of the system.
//
// Sections: writing, reading.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesmara {

// --- Writing ---

// The records of `values`, zero-filled to the buffer size (256, 512, ...). Throws
// std::length_error for more than 2^30 values, whose capacity a 32-bit length cannot hold.
std::vector<uint8_t> EncodeIntListRecords(std::span<const int32_t> values);

// Base64 of EncodeIntListRecords(values): 344 characters for up to 8 values, 684 for 9 to 64,
// then 1368, ...
std::string SerializeIntList(std::span<const int32_t> values);

// --- Reading ---

struct IntListReadResult {
    std::vector<int32_t> values;  // the first _size values of _items; empty when unreadable
    std::string problem;          // one sentence saying what was wrong; empty when read

    bool Ok() const { return problem.empty(); }
};

// Reads the records from the start of `bytes`; never reads outside them.
IntListReadResult ReadIntListRecords(std::span<const uint8_t> bytes);

// Base64Decode, then ReadIntListRecords.
IntListReadResult DeserializeIntList(std::string_view text);

}  // namespace vesmara
