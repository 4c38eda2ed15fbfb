/*
 * Checks the stored form of an integer list in both directions against bytes written out by hand,
 * so that an error shared by writer and reader cannot hide. Lists go through EncodeIntListRecords
 * to a zero-filled buffer and through SerializeIntList to Base64 text; ReadIntListRecords and
 * DeserializeIntList take the way back. The hand vectors serve as expected output for the write
 * tests and as input for the read tests. Accepted and broken variants are made by patching a copy
 * of the records of [0, 1, 2, 3] at fixed offsets. The helpers return fresh copies, so no test
 * depends on another or on their order.
 */
#include "settings/StoredList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "settings/Base64.h"

namespace vesmara {
namespace {

// --- Expected bytes, written out from the record layout, never from the encoder ---

constexpr std::string_view TypeName =
    "System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089]]";

// Offsets in the records, counted by hand:
//   0 header (17 bytes) | 17 class record: 17 type, 18 id, 22 name length 0x7E, 23 name (126),
//   149 member count, 153 "_items" (1+6), 160 "_size" (1+5), 166 "_version" (1+8),
//   175 types 7 0 0, 178 infos 8 8 8, 181 0x09, 182 ref id, 186 _size, 190 _version
//   | 194 array record: 194 type, 195 id, 199 length k, 203 type 8, 204 values (4k bytes)
//   | 204 + 4k message end. Total 205 + 4k.
constexpr size_t ClassRecordAt = 17;
// The offsets from here on hold while the name length takes one byte, as 126 does. A variant with
// a longer prefix or another name shifts everything behind it, so such a variant must make its
// other patches at these offsets before the shift.
constexpr size_t NameLengthAt = 22;
constexpr size_t NameAt = 23;
constexpr size_t MemberCountAt = 149;
constexpr size_t ItemsNameAt = 153;
constexpr size_t MemberTypesAt = 175;
constexpr size_t MemberInfosAt = 178;
constexpr size_t ReferenceAt = 181;
// Must hold the same id as the one at ArrayIdAt: this is how the list's _items member finds its
// array record. Variants that are meant to stay readable change both together.
constexpr size_t ReferenceIdAt = 182;
// The first byte that depends on the list. Everything before it is common, which is why the
// expected bytes and the expected text are both split here.
constexpr size_t SizeAt = 186;
constexpr size_t VersionAt = 190;
constexpr size_t ArrayRecordAt = 194;
constexpr size_t ArrayIdAt = 195;
constexpr size_t LengthAt = 199;
constexpr size_t ElementTypeAt = 203;
constexpr size_t ValuesAt = 204;

// Index of the message end byte, not the total length. For four slots it is 204 + 16 = 220, the
// last of 221 bytes.
size_t EndAt(size_t capacity) {
    return ValuesAt + 4 * capacity;
}

// Bytes 0 to 185, the same for every list: everything before _size.
constexpr uint8_t CommonRecordBytes[] = {
    // Serialization header (0..16)
    0x00,                    // record type: serialized stream header
    0x01, 0x00, 0x00, 0x00,  // root id 1
    0xFF, 0xFF, 0xFF, 0xFF,  // header id -1
    0x01, 0x00, 0x00, 0x00,  // major version 1
    0x00, 0x00, 0x00, 0x00,  // minor version 0
    // System class with members and types (17..)
    0x04,                    // record type
    0x01, 0x00, 0x00, 0x00,  // object id 1
    0x7E,                    // type name length: 126
    0x53, 0x79, 0x73, 0x74, 0x65, 0x6D, 0x2E, 0x43, 0x6F, 0x6C, 0x6C, 0x65,  // System.Colle
    0x63, 0x74, 0x69, 0x6F, 0x6E, 0x73, 0x2E, 0x47, 0x65, 0x6E, 0x65, 0x72,  // ctions.Gener
    0x69, 0x63, 0x2E, 0x4C, 0x69, 0x73, 0x74, 0x60, 0x31, 0x5B, 0x5B, 0x53,  // ic.List`1[[S
    0x79, 0x73, 0x74, 0x65, 0x6D, 0x2E, 0x49, 0x6E, 0x74, 0x33, 0x32, 0x2C,  // ystem.Int32,
    0x20, 0x6D, 0x73, 0x63, 0x6F, 0x72, 0x6C, 0x69, 0x62, 0x2C, 0x20, 0x56,  //  mscorlib, V
    0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E, 0x3D, 0x34, 0x2E, 0x30, 0x2E, 0x30,  // ersion=4.0.0
    0x2E, 0x30, 0x2C, 0x20, 0x43, 0x75, 0x6C, 0x74, 0x75, 0x72, 0x65, 0x3D,  // .0, Culture=
    0x6E, 0x65, 0x75, 0x74, 0x72, 0x61, 0x6C, 0x2C, 0x20, 0x50, 0x75, 0x62,  // neutral, Pub
    0x6C, 0x69, 0x63, 0x4B, 0x65, 0x79, 0x54, 0x6F, 0x6B, 0x65, 0x6E, 0x3D,  // licKeyToken=
    0x62, 0x37, 0x37, 0x61, 0x35, 0x63, 0x35, 0x36, 0x31, 0x39, 0x33, 0x34,  // b77a5c561934
    0x65, 0x30, 0x38, 0x39, 0x5D, 0x5D,                                      // e089]]
    0x03, 0x00, 0x00, 0x00,                                                  // member count 3 (149)
    0x06, 0x5F, 0x69, 0x74, 0x65, 0x6D, 0x73,                                // "_items" (153)
    0x05, 0x5F, 0x73, 0x69, 0x7A, 0x65,                                      // "_size" (160)
    0x08, 0x5F, 0x76, 0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E,                    // "_version" (166)
    0x07, 0x00, 0x00,              // primitive array, primitive x2
    0x08, 0x08, 0x08,              // Int32, Int32, Int32
    0x09, 0x02, 0x00, 0x00, 0x00,  // _items: reference to id 2
};
// A byte lost or added while editing the table would shift every later field and also break the
// split of the text at a multiple of three bytes. This stops the build instead.
static_assert(std::size(CommonRecordBytes) == SizeAt, "the common bytes end where _size starts");

// One hand-derived vector: the list, its bytes from _size on (both member values, the array
// record and the message end) and the stored text after the 248 characters that the common
// 186 bytes give (186 = 3 * 62, so the text of the common part never changes).
struct HandVector {
    const char* what;
    // The list's values without spare slots. Its length is also the key by which Vector finds the
    // entry, so lengths must stay unique in the table.
    std::vector<int32_t> values;
    // Starts with _size and includes the spare zero slots of the array, but not the zeros that
    // fill up the buffer.
    std::vector<uint8_t> tail;
    // Written as a number and not computed, so that it can be checked against the bytes. One value
    // still gets four slots: 205 + 4 * 4 = 221.
    size_t recordBytes;  // 205 + 4k
    // The smallest size in the doubling series from 256 that holds the records. 237 bytes fit in
    // 256, while 269 need 512.
    size_t bufferBytes;  // 256, 512, ...
    // Covers the tail, the zero fill and the '=' padding. For a 256-byte buffer the whole text has
    // 344 characters, so 344 - 248 = 96 remain for this part.
    std::string_view textTail;
};

// The stored text of CommonRecordBytes, computed outside this code base.
constexpr std::string_view CommonText =
    "AAEAAAD/////AQAAAAAAAAAEAQAAAH5TeXN0ZW0uQ29sbGVjdGlvbnMuR2VuZXJpYy5MaXN0YDFbW1N5c3RlbS5J"
    "bnQzMiwgbXNjb3JsaWIsIFZlcnNpb249NC4wLjAuMCwgQ3VsdHVyZT1uZXV0cmFsLCBQdWJsaWNLZXlUb2tlbj1i"
    "NzdhNWM1NjE5MzRlMDg5XV0DAAAABl9pdGVtcwVfc2l6ZQhfdmVyc2lvbgcAAAgICAkCAAAA";

// Built at the first call and kept until the program ends, so the references that Vector hands out
// stay valid. The lengths 1, 4, 5, 8 and 9 lie on both sides of the steps in capacity: 4 values
// still fit in 4 slots, 5 take 8, and 9 take 16.
const std::vector<HandVector>& HandVectors() {
    static const std::vector<HandVector> vectors = {
        {"empty list",
         {},
         {
             0x00, 0x00, 0x00, 0x00,  // _size 0
             0x00, 0x00, 0x00, 0x00,  // _version 0
             0x0F,                    // array of a primitive
             0x02, 0x00, 0x00, 0x00,  // object id 2
             0x00, 0x00, 0x00, 0x00,  // length 0
             0x08,                    // Int32
             0x0B,                    // message end
         },
         205,
         256,
         "AAAAAAAAAAAPAgAAAAAAAAAICwAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
         "AAAAAA=="},
        {"one value [3]",
         {3},
         {
             0x01, 0x00, 0x00, 0x00,                          // _size 1
             0x01, 0x00, 0x00, 0x00,                          // _version 1
             0x0F, 0x02, 0x00, 0x00, 0x00,                    // array, object id 2
             0x04, 0x00, 0x00, 0x00,                          // length 4
             0x08,                                            // Int32
             0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 3, 0
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0, 0
             0x0B,                                            // message end
         },
         221,
         256,
         "AQAAAAEAAAAPAgAAAAQAAAAIAwAAAAAAAAAAAAAAAAAAAAsAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
         "AAAAAA=="},
        {"four values [0, 1, 2, 3]",
         {0, 1, 2, 3},
         {
             0x04, 0x00, 0x00, 0x00,                          // _size 4
             0x04, 0x00, 0x00, 0x00,                          // _version 4
             0x0F, 0x02, 0x00, 0x00, 0x00,                    // array, object id 2
             0x04, 0x00, 0x00, 0x00,                          // length 4
             0x08,                                            // Int32
             0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 0, 1
             0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // 2, 3
             0x0B,                                            // message end
         },
         221,
         256,
         "BAAAAAQAAAAPAgAAAAQAAAAIAAAAAAEAAAACAAAAAwAAAAsAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
         "AAAAAA=="},
        {"five values [0, 1, 2, 3, 8]",
         {0, 1, 2, 3, 8},
         {
             0x05, 0x00, 0x00, 0x00,                          // _size 5
             0x05, 0x00, 0x00, 0x00,                          // _version 5
             0x0F, 0x02, 0x00, 0x00, 0x00,                    // array, object id 2
             0x08, 0x00, 0x00, 0x00,                          // length 8
             0x08,                                            // Int32
             0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 0, 1
             0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // 2, 3
             0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 8, 0
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0, 0
             0x0B,                                            // message end
         },
         237,
         256,
         "BQAAAAUAAAAPAgAAAAgAAAAIAAAAAAEAAAACAAAAAwAAAAgAAAAAAAAAAAAAAAAAAAALAAAAAAAAAAAAAAAAAAAA"
         "AAAAAA=="},
        {"eight values [0 .. 7]",
         {0, 1, 2, 3, 4, 5, 6, 7},
         {
             0x08, 0x00, 0x00, 0x00,                          // _size 8
             0x08, 0x00, 0x00, 0x00,                          // _version 8
             0x0F, 0x02, 0x00, 0x00, 0x00,                    // array, object id 2
             0x08, 0x00, 0x00, 0x00,                          // length 8
             0x08,                                            // Int32
             0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 0, 1
             0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // 2, 3
             0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // 4, 5
             0x06, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  // 6, 7
             0x0B,                                            // message end
         },
         237,
         256,
         "CAAAAAgAAAAPAgAAAAgAAAAIAAAAAAEAAAACAAAAAwAAAAQAAAAFAAAABgAAAAcAAAALAAAAAAAAAAAAAAAAAAAA"
         "AAAAAA=="},
        {"nine values [0 .. 8]",
         {0, 1, 2, 3, 4, 5, 6, 7, 8},
         {
             0x09, 0x00, 0x00, 0x00,                          // _size 9
             0x09, 0x00, 0x00, 0x00,                          // _version 9
             0x0F, 0x02, 0x00, 0x00, 0x00,                    // array, object id 2
             0x10, 0x00, 0x00, 0x00,                          // length 16
             0x08,                                            // Int32
             0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // 0, 1
             0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // 2, 3
             0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00,  // 4, 5
             0x06, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00,  // 6, 7
             0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 8, 0
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0, 0
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0, 0
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 0, 0
             0x0B,                                            // message end
         },
         269,
         512,
         "CQAAAAkAAAAPAgAAABAAAAAIAAAAAAEAAAACAAAAAwAAAAQAAAAFAAAABgAAAAcAAAAIAAAAAAAAAAAAAAAAAAAA"
         "AAAAAAAAAAAAAAAAAAAAAAsAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="},
    };
    return vectors;
}

const HandVector& Vector(size_t count) {
    for (const auto& v : HandVectors()) {
        if (v.values.size() == count) return v;
    }
    // Asking for a length without an entry is a mistake in the test itself. The throw reports it,
    // since there is no entry to return a reference to.
    throw std::logic_error("no hand vector of that length");
}

// The records of a hand vector: the common bytes, then its tail.
std::vector<uint8_t> HandBuiltRecords(const HandVector& v) {
    // Copies the common part, so callers may patch the result without changing the table for other
    // tests.
    std::vector<uint8_t> b(std::begin(CommonRecordBytes), std::end(CommonRecordBytes));
    b.insert(b.end(), v.tail.begin(), v.tail.end());
    return b;
}

// The whole buffer: the records, then zeros to the buffer size.
std::vector<uint8_t> HandBuiltBuffer(const HandVector& v) {
    std::vector<uint8_t> b = HandBuiltRecords(v);
    // resize appends zeros because bufferBytes is at least the length of the records. A smaller
    // number in the table would cut the records off silently.
    b.resize(v.bufferBytes, 0);
    return b;
}

std::string HandBuiltText(const HandVector& v) {
    // Joining two pieces of Base64 is valid here because the first encodes 186 bytes, a multiple
    // of three, and so ends on a full group of four characters without padding.
    return std::string(CommonText) + std::string(v.textTail);
}

// The records of [0, 1, 2, 3], byte by byte: 221 bytes. The base of the variants below.
std::vector<uint8_t> HandBuiltRecordsOf0123() {
    return HandBuiltRecords(Vector(4));
}

int32_t Int32At(const std::vector<uint8_t>& b, size_t at) {
    // Each byte is widened to unsigned before it is shifted, so a top byte of 0x80 does not run
    // into the sign bit of an int. The bytes 00 00 00 80 become 0x80000000, which the cast turns
    // into the smallest int32. An offset past the end throws through at().
    const uint32_t bits = uint32_t{b.at(at)} | (uint32_t{b.at(at + 1)} << 8) |
                          (uint32_t{b.at(at + 2)} << 16) | (uint32_t{b.at(at + 3)} << 24);
    return static_cast<int32_t>(bits);
}

// Overwrites four existing bytes, lowest first, and never grows the vector; at() throws if they
// are not there. Working on the unsigned bits makes negative values plain: -2 is written as FE FF
// FF FF.
void PutInt32(std::vector<uint8_t>& b, size_t at, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(bits >> (8 * i));
}

// Records of any shape the reader should accept: `size` and `version` as given, an array of
// `capacity` slots holding `values` then zeros. Built from the hand-built prefix, so it too
// stays independent of the encoder.
std::vector<uint8_t> RecordsWith(const std::vector<int32_t>& values, int32_t capacity, int32_t size,
                                 int32_t version) {
    std::vector<uint8_t> b = HandBuiltRecordsOf0123();
    // Cuts at 204, keeping everything up to the element type byte and dropping the four values and
    // the message end. The three patches after it lie below the cut.
    b.resize(ValuesAt);
    PutInt32(b, SizeAt, size);
    PutInt32(b, VersionAt, version);
    PutInt32(b, LengthAt, capacity);
    // The capacity must not be negative, because the cast would make it enormous. Values beyond
    // the capacity are left out, and missing ones become zero.
    for (size_t i = 0; i < static_cast<size_t>(capacity); ++i) {
        // The vector grows first because PutInt32 writes only into bytes that exist.
        b.resize(b.size() + 4);
        PutInt32(b, b.size() - 4, i < values.size() ? values[i] : 0);
    }
    // No zero fill follows, so the result has 205 + 4 * capacity bytes: capacity 16 gives 269.
    b.push_back(0x0B);
    return b;
}

// Counts from 0 to count - 1. Iota(9) therefore equals the values of the nine-value hand vector,
// and some tests compare the two.
std::vector<int32_t> Iota(size_t count) {
    std::vector<int32_t> values(count);
    std::iota(values.begin(), values.end(), 0);
    return values;
}

// --- The hand-derived vectors themselves ---

TEST(StoredListVectors, AreSelfConsistent) {
    // The hex of the name is the name; every vector's records have the length the layout gives.
    EXPECT_EQ(CommonRecordBytes[NameLengthAt], TypeName.size());
    EXPECT_EQ(std::string(std::begin(CommonRecordBytes) + NameAt,
                          std::begin(CommonRecordBytes) + NameAt + 126),
              TypeName);
    // 186 / 3 * 4 = 248 characters. The division leaves no remainder, so this also holds the
    // common text to having no padding.
    EXPECT_EQ(CommonText.size(), SizeAt / 3 * 4);
    for (const auto& v : HandVectors()) {
        SCOPED_TRACE(v.what);
        const std::vector<uint8_t> records = HandBuiltRecords(v);
        EXPECT_EQ(records.size(), v.recordBytes);
        // The capacity is read from the bytes themselves, so the length field, the number of slots
        // written out and recordBytes must all agree.
        const auto capacity = static_cast<size_t>(Int32At(records, LengthAt));
        EXPECT_EQ(records.size(), 205 + 4 * capacity);
        EXPECT_EQ(Int32At(records, SizeAt), static_cast<int32_t>(v.values.size()));
        EXPECT_EQ(records.back(), 0x0B);
        // Adding 2 before the integer division rounds up to whole groups of three: (256 + 2) / 3 =
        // 86 groups give 344 characters, and (512 + 2) / 3 = 171 give 684.
        EXPECT_EQ(HandBuiltText(v).size(), (v.bufferBytes + 2) / 3 * 4);
    }
}

// --- The written form ---

TEST(StoredListWrite, EachHandVectorIsWrittenByteForByte) {
    for (const auto& v : HandVectors()) {
        SCOPED_TRACE(v.what);
        const std::vector<uint8_t> expected = HandBuiltBuffer(v);
        const std::vector<uint8_t> buffer = EncodeIntListRecords(v.values);
        // An ASSERT, because the loop below indexes the expected bytes with the length of the
        // written ones and must not run past them.
        ASSERT_EQ(buffer.size(), v.bufferBytes);
        // Compared byte by byte so that a failure names the first differing index. The offset
        // table above then tells which field it belongs to.
        for (size_t i = 0; i < buffer.size(); ++i) {
            ASSERT_EQ(buffer[i], expected[i]) << "first difference at byte " << i;
        }
        EXPECT_EQ(SerializeIntList(v.values), HandBuiltText(v));
    }
}

TEST(StoredListWrite, ListOf0123Is221BytesOfRecordsThen35Zeros) {
    const std::vector<uint8_t> buffer = EncodeIntListRecords(std::vector<int32_t>{0, 1, 2, 3});
    ASSERT_EQ(buffer.size(), 256u);
    // Compares the records alone. The zero fill is counted separately, so a failure shows which of
    // the two parts is wrong.
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 221), HandBuiltRecordsOf0123());
    EXPECT_EQ(std::count(buffer.begin() + 221, buffer.end(), 0), 35);
    const std::string text = SerializeIntList(std::vector<int32_t>{0, 1, 2, 3});
    EXPECT_EQ(text.size(), 344u);
    EXPECT_EQ(text.substr(text.size() - 2), "==");  // 256 = 3 * 85 + 1: two '=' kept
}

// One row of sizes for a list length, each following from the one before. 17 values need 32 slots,
// 205 + 128 = 333 bytes of records, a buffer of 512 and 684 characters. The rows sit at the steps:
// 64 values still fit in 512 bytes with 461, while 65 double the slots to 128 and need 717.
struct LayoutCase {
    size_t count;
    size_t capacity;
    size_t recordBytes;
    size_t bufferBytes;
    size_t textChars;
};
// Capacity 0 for empty, else 4, 8, 16, ...; records 205 + 4k; buffer 256, 512, ...
constexpr LayoutCase LayoutCases[] = {
    {0, 0, 205, 256, 344},      {1, 4, 221, 256, 344},   {4, 4, 221, 256, 344},
    {5, 8, 237, 256, 344},      {8, 8, 237, 256, 344},   {9, 16, 269, 512, 684},
    {16, 16, 269, 512, 684},    {17, 32, 333, 512, 684}, {64, 64, 461, 512, 684},
    {65, 128, 717, 1024, 1368},
};

TEST(StoredListWrite, LayoutForEachListLength) {
    for (const auto& c : LayoutCases) {
        SCOPED_TRACE("list of " + std::to_string(c.count));
        std::vector<int32_t> values(c.count);
        // The values 100, 107, 114 and so on are neither zero nor equal to their index, so an
        // unwritten slot or a slot holding the wrong element shows up.
        for (size_t i = 0; i < c.count; ++i) values[i] = static_cast<int32_t>(100 + 7 * i);
        const std::vector<uint8_t> b = EncodeIntListRecords(values);
        ASSERT_EQ(b.size(), c.bufferBytes);
        EXPECT_EQ(SerializeIntList(values).size(), c.textChars);

        // The header, the class record's fixed start and the type name.
        const std::vector<uint8_t> prefix = HandBuiltRecordsOf0123();
        EXPECT_TRUE(std::equal(prefix.begin(), prefix.begin() + SizeAt, b.begin()))
            << "the bytes before _size are the same for every list";
        // The comparison with the prefix says only that something differs. These single checks
        // repeat parts of it to name the field that went wrong.
        EXPECT_EQ(b[ClassRecordAt], 0x04);
        EXPECT_EQ(b[NameLengthAt], 126);
        EXPECT_EQ(std::string(b.begin() + NameAt, b.begin() + NameAt + 126), TypeName);
        EXPECT_EQ(Int32At(b, MemberCountAt), 3);
        EXPECT_EQ(b[ItemsNameAt], 6);
        EXPECT_EQ(b[MemberTypesAt], 7);
        EXPECT_EQ(b[MemberInfosAt], 8);
        EXPECT_EQ(b[ReferenceAt], 0x09);
        EXPECT_EQ(Int32At(b, ReferenceIdAt), 2);

        // _size = _version = n; the array's length is the capacity.
        EXPECT_EQ(Int32At(b, SizeAt), static_cast<int32_t>(c.count));
        EXPECT_EQ(Int32At(b, VersionAt), static_cast<int32_t>(c.count));
        EXPECT_EQ(b[ArrayRecordAt], 0x0F);
        EXPECT_EQ(Int32At(b, ArrayIdAt), 2);
        EXPECT_EQ(Int32At(b, LengthAt), static_cast<int32_t>(c.capacity));
        EXPECT_EQ(b[ElementTypeAt], 8);
        for (size_t i = 0; i < c.capacity; ++i) {
            // Spare slots between the count and the capacity must be zero. For five values in
            // eight slots, slots 5, 6 and 7 are checked this way.
            const int32_t expected = i < c.count ? static_cast<int32_t>(100 + 7 * i) : 0;
            EXPECT_EQ(Int32At(b, ValuesAt + 4 * i), expected) << "slot " << i;
        }

        // Message end, then zeros to the end of the buffer.
        ASSERT_EQ(EndAt(c.capacity) + 1, c.recordBytes);
        // The end mark follows the last slot of the capacity, not the last value of the list.
        EXPECT_EQ(b[EndAt(c.capacity)], 0x0B);
        for (size_t i = c.recordBytes; i < b.size(); ++i) {
            ASSERT_EQ(b[i], 0) << "zero fill at " << i;
        }
    }
}

TEST(StoredListWrite, EmptyListIs205BytesOfRecords) {
    // An empty list still gets an array record, with length 0, so the message end at 204 comes
    // directly after the element type byte.
    const std::vector<uint8_t> b = EncodeIntListRecords({});
    ASSERT_EQ(b.size(), 256u);
    EXPECT_EQ(Int32At(b, SizeAt), 0);
    EXPECT_EQ(Int32At(b, VersionAt), 0);
    EXPECT_EQ(Int32At(b, LengthAt), 0);
    EXPECT_EQ(b[ElementTypeAt], 8);
    EXPECT_EQ(b[204], 0x0B);
    for (size_t i = 205; i < 256; ++i) EXPECT_EQ(b[i], 0) << "zero fill at " << i;
}

TEST(StoredListWrite, NineValuesFillA512ByteBuffer) {
    const std::vector<int32_t> values = Iota(9);
    const std::vector<uint8_t> b = EncodeIntListRecords(values);
    ASSERT_EQ(b.size(), 512u);
    // Eight slots are too few for nine values, so the array has 16. That makes 205 + 64 = 269
    // bytes, which is over 256 and moves the list to the next buffer size.
    EXPECT_EQ(Int32At(b, LengthAt), 16);
    EXPECT_EQ(Int32At(b, ValuesAt + 4 * 8), 8);
    EXPECT_EQ(Int32At(b, ValuesAt + 4 * 9), 0);
    // 204 + 4 * 16 = 268 is the message end, and the byte after it is already zero fill.
    EXPECT_EQ(b[268], 0x0B);
    EXPECT_EQ(b[269], 0x00);
    const std::string text = SerializeIntList(values);
    EXPECT_EQ(text.size(), 684u);
    EXPECT_EQ(text.substr(682), "A=");  // 512 = 3 * 170 + 2: one '=' kept, after a zero sextet
}

TEST(StoredListWrite, NegativeAndExtremeValuesAreLittleEndian) {
    // Four values fill the smallest non-empty capacity exactly, so the 16 bytes taken below are
    // the whole array without spare slots. 0x01020304 has four different bytes and would reveal
    // any swapped order.
    const std::vector<int32_t> values = {-1, std::numeric_limits<int32_t>::min(),
                                         std::numeric_limits<int32_t>::max(), 0x01020304};
    const std::vector<uint8_t> b = EncodeIntListRecords(values);
    const std::vector<uint8_t> slots(b.begin() + ValuesAt, b.begin() + ValuesAt + 16);
    const std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x80,
                                           0xFF, 0xFF, 0xFF, 0x7F, 0x04, 0x03, 0x02, 0x01};
    EXPECT_EQ(slots, expected);
}

// --- Reading what was written ---

TEST(StoredListRead, EachHandVectorReads) {
    for (const auto& v : HandVectors()) {
        SCOPED_TRACE(v.what);
        // Read both with and without the zero fill: the reader must stop at the message end and
        // need nothing behind it.
        for (const auto& bytes : {HandBuiltRecords(v), HandBuiltBuffer(v)}) {
            const IntListReadResult read = ReadIntListRecords(bytes);
            ASSERT_TRUE(read.Ok()) << read.problem;
            EXPECT_EQ(read.values, v.values);
        }
        const IntListReadResult fromText = DeserializeIntList(HandBuiltText(v));
        ASSERT_TRUE(fromText.Ok()) << fromText.problem;
        EXPECT_EQ(fromText.values, v.values);
    }
}

TEST(StoredListRead, RoundTripsListsOfEveryLengthUpTo70) {
    // A constant seed makes each run use the same values, and printing it puts it beside any
    // failure in the output.
    const unsigned seed = 7321;
    std::printf("StoredList round trip seed %u\n", seed);
    std::mt19937 random(seed);
    // Going up to 70 crosses each step in capacity from 0 to 128 slots, and the buffer sizes 256,
    // 512 and 1024.
    for (size_t count = 0; count <= 70; ++count) {
        std::vector<int32_t> values(count);
        // The generator yields any 32-bit pattern, so the cast produces negative numbers as well
        // as positive ones.
        for (auto& v : values) v = static_cast<int32_t>(random());
        const IntListReadResult read = DeserializeIntList(SerializeIntList(values));
        ASSERT_TRUE(read.Ok()) << "count " << count << ": " << read.problem;
        EXPECT_EQ(read.values, values) << "count " << count << " seed " << seed;
    }
}

TEST(StoredListRead, RoundTripsTheCollectionLengths) {
    // The elements are spelled as size_t so that the list has one type, which is also the type
    // Iota and the loop variable use.
    for (size_t count : {size_t{0}, size_t{1}, size_t{4}, size_t{5}, size_t{8}, size_t{9}}) {
        const std::vector<int32_t> values = Iota(count);
        // Goes through the records without Base64, unlike the test above, so a failure in this
        // test alone points to the records.
        const IntListReadResult read = ReadIntListRecords(EncodeIntListRecords(values));
        ASSERT_TRUE(read.Ok()) << "count " << count << ": " << read.problem;
        EXPECT_EQ(read.values, values);
    }
}

// --- What other writers may leave: all accepted ---

TEST(StoredListRead, AcceptsOtherShapesOfTheSameList) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<int32_t> expected;
    };
    std::vector<uint8_t> trailing = HandBuiltRecordsOf0123();
    // One of the extra bytes is another 0x0B. The reader must end at the first message end, not
    // search for the last one.
    trailing.insert(trailing.end(), {0x00, 0xFF, 0x0F, 0x41, 0x0B});
    std::vector<uint8_t> overlongPrefix = HandBuiltRecordsOf0123();
    // In this length format the high bit means that another byte follows and the low seven bits
    // carry the value. 0xFE is 0x7E with that bit set, and the 0x00 behind it adds nothing, so the
    // length is still 126.
    overlongPrefix[NameLengthAt] = 0xFE;  // 126 written in two bytes: 0xFE 0x00
    overlongPrefix.insert(overlongPrefix.begin() + NameLengthAt + 1, 0x00);
    std::vector<uint8_t> fiveBytePrefix = HandBuiltRecordsOf0123();
    fiveBytePrefix[NameLengthAt] = 0xFE;  // 126 written in five bytes, the most allowed
    // The three 0x80 bytes each carry seven zero bits and announce a further byte; the final 0x00
    // ends the number. The records grow by four bytes in all.
    fiveBytePrefix.insert(fiveBytePrefix.begin() + NameLengthAt + 1, {0x80, 0x80, 0x80, 0x00});
    std::vector<uint8_t> otherHeaderId = HandBuiltRecordsOf0123();
    PutInt32(otherHeaderId, 5, 0);
    std::vector<uint8_t> otherIds = HandBuiltRecordsOf0123();
    // Ids may be any that agree in pairs: the root with the list object, and the reference with
    // the array. Changing one of a pair alone belongs to the rejected cases below.
    PutInt32(otherIds, 1, 7);                  // root id
    PutInt32(otherIds, ClassRecordAt + 1, 7);  // list object id
    PutInt32(otherIds, ReferenceIdAt, 3);      // _items refers to 3
    PutInt32(otherIds, ArrayIdAt, 3);          // the array is 3
    std::vector<uint8_t> swappedIds = HandBuiltRecordsOf0123();
    // Here the array's id is smaller than the list's. The reader must compare the ids for
    // agreement and not assume that the list is 1 or that ids rise.
    PutInt32(swappedIds, 1, 2);
    PutInt32(swappedIds, ClassRecordAt + 1, 2);
    PutInt32(swappedIds, ReferenceIdAt, 1);
    PutInt32(swappedIds, ArrayIdAt, 1);

    // The rows loosen one habit of the writer at a time: capacities that are no power of two or
    // are larger than needed, leftovers behind _size, a _version that differs from it, and a
    // missing zero fill. The result has as many values as _size says: 1, 2, 3, 4 with _size 2
    // reads as 1, 2.
    const Case cases[] = {
        {"3 values in capacity 16", RecordsWith({5, 6, 7}, 16, 3, 3), {5, 6, 7}},
        {"3 values in capacity exactly 3", RecordsWith({5, 6, 7}, 3, 3, 3), {5, 6, 7}},
        {"1 value in capacity 1", RecordsWith({42}, 1, 1, 1), {42}},
        {"empty list in capacity 4", RecordsWith({}, 4, 0, 0), {}},
        {"empty list in capacity 0", RecordsWith({}, 0, 0, 0), {}},
        {"non-zero values beyond _size", RecordsWith({1, 2, 3, 4}, 4, 2, 2), {1, 2}},
        {"_version other than _size", RecordsWith({1, 2}, 4, 2, 17), {1, 2}},
        {"negative _version", RecordsWith({1, 2}, 4, 2, -5), {1, 2}},
        {"records without zero fill", HandBuiltRecordsOf0123(), {0, 1, 2, 3}},
        {"garbage after message end", trailing, {0, 1, 2, 3}},
        {"overlong name length prefix", overlongPrefix, {0, 1, 2, 3}},
        {"name length prefix of five bytes", fiveBytePrefix, {0, 1, 2, 3}},
        {"header id 0", otherHeaderId, {0, 1, 2, 3}},
        {"list id 7, array id 3", otherIds, {0, 1, 2, 3}},
        {"list id 2, array id 1", swappedIds, {0, 1, 2, 3}},
        {"nine values in capacity 9", RecordsWith(Iota(9), 9, 9, 9), Iota(9)},
        {"nine values in capacity 32", RecordsWith(Iota(9), 32, 9, 9), Iota(9)},
        {"the 512-byte buffer of nine values", HandBuiltBuffer(Vector(9)), Iota(9)},
    };
    for (const auto& c : cases) {
        const IntListReadResult read = ReadIntListRecords(c.bytes);
        ASSERT_TRUE(read.Ok()) << c.what << ": " << read.problem;
        EXPECT_EQ(read.values, c.expected) << c.what;
        // And the same through the stored text.
        const IntListReadResult fromText = DeserializeIntList(Base64Encode(c.bytes));
        // These bytes are not padded to a buffer size. 221 = 3 * 73 + 2 gives a text with one '=',
        // a form that the 256-byte buffers never produce.
        ASSERT_TRUE(fromText.Ok()) << c.what << ": " << fromText.problem;
        EXPECT_EQ(fromText.values, c.expected) << c.what;
    }
}

// --- Broken inputs: each rejected with a problem ---

std::vector<uint8_t> With(size_t at, std::initializer_list<uint8_t> bytes) {
    // Starts from readable records, so the bytes put in place are the sole reason for a rejection.
    // The length stays the same, and at() throws if the bytes would reach past the end.
    std::vector<uint8_t> b = HandBuiltRecordsOf0123();
    size_t i = at;
    for (uint8_t value : bytes) b.at(i++) = value;
    return b;
}

std::vector<uint8_t> WithInt32(size_t at, int32_t value) {
    std::vector<uint8_t> b = HandBuiltRecordsOf0123();
    PutInt32(b, at, value);
    return b;
}

// The name length prefix replaced by `prefix` (the name bytes stay).
std::vector<uint8_t> WithNameLengthPrefix(std::initializer_list<uint8_t> prefix) {
    std::vector<uint8_t> b = HandBuiltRecordsOf0123();
    // Takes out the one-byte prefix and puts the new one in the same place, so a prefix of n bytes
    // moves the name and everything after it by n - 1.
    b.erase(b.begin() + NameLengthAt);
    b.insert(b.begin() + NameLengthAt, prefix);
    return b;
}

// The records cut after the name length prefix: a huge length must not be trusted.
std::vector<uint8_t> EndingInNameLengthPrefix(std::initializer_list<uint8_t> prefix) {
    std::vector<uint8_t> b = HandBuiltRecordsOf0123();
    // Drops the old prefix, the name and all that follows. Each of the five bytes in such a prefix
    // carries seven bits: FF FF FF FF give 28 one bits, and a last byte of 07 adds 7 << 28, which
    // makes 2^31 - 1. With 0F it is 2^32 - 1, and with 7F it is 2^35 - 1.
    b.resize(NameLengthAt);
    b.insert(b.end(), prefix);
    return b;
}

std::vector<uint8_t> WithTypeName(std::string_view name) {
    std::vector<uint8_t> b = HandBuiltRecordsOf0123();
    // Removes the prefix and the name together, bytes 22 to 148. The prefix must go in before the
    // name, because NameAt is correct only once byte 22 is filled.
    b.erase(b.begin() + NameLengthAt, b.begin() + NameAt + 126);
    // The length is written as a single byte, so a name passed here must be shorter than 128
    // characters; from 128 on the high bit would announce a further byte.
    b.insert(b.begin() + NameLengthAt, static_cast<uint8_t>(name.size()));
    b.insert(b.begin() + NameAt, name.begin(), name.end());
    return b;
}

TEST(StoredListRead, RejectsBrokenRecords) {
    std::string otherName(TypeName);
    // Int64 is as long as Int32, so the name keeps its 126 characters and only its content can be
    // the reason for the rejection.
    otherName.replace(otherName.find("Int32"), 5, "Int64");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A row normally breaks one field, so that one check of the reader has to catch it. Array
    // length 5 would need 20 bytes, while 17 remain after offset 204. The huge array lengths meet
    // the same limit and must be refused by comparing with the bytes that are left.
    const Case cases[] = {
        {"no bytes", {}},
        {"only zeros", std::vector<uint8_t>(256, 0)},
        {"header record type 1", With(0, {0x01})},
        {"root id 2", WithInt32(1, 2)},
        {"major version 2", WithInt32(9, 2)},
        {"minor version 1", WithInt32(13, 1)},
        {"class record with library (0x05)", With(ClassRecordAt, {0x05})},
        {"class record type 0x0C", With(ClassRecordAt, {0x0C})},
        {"list object id 3", WithInt32(ClassRecordAt + 1, 3)},
        {"name length one short", With(NameLengthAt, {125})},
        {"name length one long", With(NameLengthAt, {127})},
        {"element type Int64 in the name", WithTypeName(otherName)},
        {"a short name", WithTypeName("System.Object")},
        {"an empty name", WithTypeName("")},
        {"name length 2^31 - 1, bytes end",
         EndingInNameLengthPrefix({0xFF, 0xFF, 0xFF, 0xFF, 0x07})},
        {"name length 2^32 - 1", EndingInNameLengthPrefix({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})},
        {"name length 2^35 - 1", EndingInNameLengthPrefix({0xFF, 0xFF, 0xFF, 0xFF, 0x7F})},
        {"name length prefix of six bytes",
         EndingInNameLengthPrefix({0x80, 0x80, 0x80, 0x80, 0x80, 0x00})},
        {"name length prefix ends", EndingInNameLengthPrefix({0xFE})},
        {"name length prefix going on past its fifth byte",
         WithNameLengthPrefix({0xFE, 0x80, 0x80, 0x80, 0x80})},
        {"member count 2", WithInt32(MemberCountAt, 2)},
        {"member count 4", WithInt32(MemberCountAt, 4)},
        {"member count -1", WithInt32(MemberCountAt, -1)},
        {"first member _Items", With(ItemsNameAt + 2, {'I'})},
        {"second member name length 4", With(160, {4})},
        {"third member _versioN", With(174, {'N'})},
        {"_items of type object array (5)", With(MemberTypesAt, {5})},
        {"_items of type primitive (0)", With(MemberTypesAt, {0})},
        {"_size of type object (2)", With(MemberTypesAt + 1, {2})},
        {"_version of type string (1)", With(MemberTypesAt + 2, {1})},
        {"_items of Int64 (9)", With(MemberInfosAt, {9})},
        {"_size of Int16 (7)", With(MemberInfosAt + 1, {7})},
        {"_version of UInt32 (15)", With(MemberInfosAt + 2, {15})},
        {"_items inline, not a reference", With(ReferenceAt, {0x0F})},
        {"_items refers to id 3", WithInt32(ReferenceIdAt, 3)},
        {"_items refers to id 1", WithInt32(ReferenceIdAt, 1)},
        {"_items refers to the list itself",
         [] {
             // The array id is changed along with the reference, so the two agree. What must be
             // refused is the id itself, which already belongs to the list.
             auto b = WithInt32(ReferenceIdAt, 1);
             PutInt32(b, ArrayIdAt, 1);
             return b;
         }()},
        {"_items refers to id 0",
         [] {
             auto b = WithInt32(ReferenceIdAt, 0);
             PutInt32(b, ArrayIdAt, 0);
             return b;
         }()},
        {"_items refers to id -2",
         [] {
             // A negative id is set on both sides, so a mere comparison of the two would accept
             // it.
             auto b = WithInt32(ReferenceIdAt, -2);
             PutInt32(b, ArrayIdAt, -2);
             return b;
         }()},
        {"root id 0 and list id 0",
         [] {
             // Root and list agree on 0, so the check that they match passes and the rejection has
             // to come from the id being 0.
             auto b = WithInt32(1, 0);
             PutInt32(b, ClassRecordAt + 1, 0);
             return b;
         }()},
        {"_size -1", WithInt32(SizeAt, -1)},
        {"_size minimum", WithInt32(SizeAt, std::numeric_limits<int32_t>::min())},
        {"_size 5 above capacity 4", WithInt32(SizeAt, 5)},
        {"_size maximum", WithInt32(SizeAt, std::numeric_limits<int32_t>::max())},
        {"array record type 0x10", With(ArrayRecordAt, {0x10})},
        {"array record type 0x07", With(ArrayRecordAt, {0x07})},
        {"array object id 3", WithInt32(ArrayIdAt, 3)},
        {"array length -1", WithInt32(LengthAt, -1)},
        {"array length 3 below _size 4", WithInt32(LengthAt, 3)},
        {"array length 5, bytes end", WithInt32(LengthAt, 5)},
        {"array length 2^31 - 1, bytes end",
         WithInt32(LengthAt, std::numeric_limits<int32_t>::max())},
        {"array length 2^30, bytes end", WithInt32(LengthAt, 1 << 30)},
        {"array of Int64 (9)", With(ElementTypeAt, {9})},
        {"array of String (18)", With(ElementTypeAt, {18})},
        {"no message end (0x0A)", With(EndAt(4), {0x0A})},
        {"zero instead of message end", With(EndAt(4), {0x00})},
    };
    for (const auto& c : cases) {
        const IntListReadResult read = ReadIntListRecords(c.bytes);
        EXPECT_FALSE(read.Ok()) << c.what << ": no problem text";
        EXPECT_TRUE(read.values.empty()) << c.what << ": an unreadable list reads as empty";
        // Calling back() on an empty string is undefined, and the EXPECT above does not stop the
        // test, hence this condition. The texts are full sentences that end in a full stop.
        if (!read.problem.empty()) {
            EXPECT_EQ(read.problem.back(), '.') << c.what << ": " << read.problem;
        }
        // Zero-filled to a full buffer and stored as text, still rejected. (Skipped for cut
        // records, which the zeros might complete.)
        if (c.bytes.size() < 221) continue;
        // The zeros change what some rows run into. With array length 5 the bytes no longer end:
        // the fifth slot takes the old message end and three zeros, and the list is then refused
        // because byte 224 is 0 and not 0x0B.
        std::vector<uint8_t> padded = c.bytes;
        // The larger of the two sizes is used so that resize can only append and never shorten a
        // row.
        padded.resize(std::max<size_t>(padded.size(), 256), 0);
        EXPECT_FALSE(DeserializeIntList(Base64Encode(padded)).Ok()) << c.what;
    }
}

TEST(StoredListRead, RejectsEveryTruncation) {
    const std::vector<uint8_t> whole = HandBuiltRecordsOf0123();
    // Runs from 0 to 220 bytes. The longest cut lacks just the message end, so even a list whose
    // values are all present is refused without it.
    for (size_t length = 0; length < whole.size(); ++length) {
        const std::vector<uint8_t> cut(whole.begin(),
                                       whole.begin() + static_cast<ptrdiff_t>(length));
        const IntListReadResult read = ReadIntListRecords(cut);
        EXPECT_FALSE(read.Ok()) << "cut to " << length << " bytes";
        EXPECT_TRUE(read.values.empty()) << "cut to " << length << " bytes";
    }
}

// The texts are compared in full, so rewording one in the reader means changing it here. Several
// of them also settle which check comes first when the bytes break more than one rule.
TEST(StoredListRead, ProblemTextsSayWhatWasWrong) {
    EXPECT_EQ(ReadIntListRecords({}).problem, "The bytes end before the first record type.");
    EXPECT_EQ(ReadIntListRecords(WithInt32(1, 2)).problem,
              "The list object id 1 is not the root id 2.");
    // The number after "not" is the id that _items asks for, and the first one is what the array
    // record holds.
    EXPECT_EQ(ReadIntListRecords(WithInt32(ReferenceIdAt, 3)).problem,
              "The array object id is 2, not 3.");
    // The array still has id 2, so a plain comparison would also fail. This text shows that the
    // reference is judged before the array record is compared with it.
    EXPECT_EQ(ReadIntListRecords(WithInt32(ReferenceIdAt, 1)).problem,
              "The id that _items refers to (1) cannot name an array.");
    EXPECT_EQ(ReadIntListRecords(WithInt32(SizeAt, 5)).problem,
              "The _size 5 is larger than the array length 4.");
    EXPECT_EQ(ReadIntListRecords(WithInt32(SizeAt, -1)).problem, "The _size is negative (-1).");
    // _size is still 4 and thus larger than -2, yet the text names the negative length, so that
    // check comes before the comparison with _size.
    EXPECT_EQ(ReadIntListRecords(WithInt32(LengthAt, -2)).problem,
              "The array length is negative (-2).");
    EXPECT_EQ(ReadIntListRecords(WithInt32(LengthAt, 5)).problem,
              "The bytes end before the array values.");
    EXPECT_EQ(ReadIntListRecords(With(ElementTypeAt, {9})).problem,
              "The array element type is 9, not 8.");
    EXPECT_EQ(ReadIntListRecords(WithTypeName("System.Object")).problem,
              std::string("The class name is not \"") + std::string(TypeName) + "\".");
    // 2^32 - 1 does not fit a signed 32-bit length and is refused as a number. The last case, 2^31
    // - 1, does fit and fails because the bytes end.
    EXPECT_EQ(ReadIntListRecords(EndingInNameLengthPrefix({0xFF, 0xFF, 0xFF, 0xFF, 0x0F})).problem,
              "The length of the class name is out of range.");
    EXPECT_EQ(
        ReadIntListRecords(EndingInNameLengthPrefix({0x80, 0x80, 0x80, 0x80, 0x80, 0x00})).problem,
        "The length of the class name takes more than five bytes.");
    EXPECT_EQ(ReadIntListRecords(EndingInNameLengthPrefix({0xFF, 0xFF, 0xFF, 0xFF, 0x07})).problem,
              "The bytes end before the class name.");
}

TEST(StoredListRead, RejectsBadStoredTexts) {
    const std::string text = HandBuiltText(Vector(4));
    struct Case {
        const char* what;
        std::string text;
    };
    // Decoding is strict: the padding must be complete, and line breaks or spaces are refused
    // rather than skipped. The last row differs from the others in that it decodes, so the refusal
    // has to come from reading the records.
    const Case cases[] = {
        {"empty text", ""},
        {"padding trimmed", text.substr(0, text.size() - 2)},
        {"one character cut", text.substr(0, text.size() - 1)},
        {"a line break inside", text.substr(0, 76) + "\n" + text.substr(76)},
        {"a space at the end", text + " "},
        {"a character outside the alphabet", "*" + text.substr(1)},
        {"not Base64 at all", "[0,1,2,3]"},
        {"valid Base64 of other bytes", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        const IntListReadResult read = DeserializeIntList(c.text);
        EXPECT_FALSE(read.Ok()) << c.what;
        EXPECT_TRUE(read.values.empty()) << c.what;
    }
    // A text that fails to decode gets one general message, since no records exist whose fields
    // could be named.
    EXPECT_EQ(DeserializeIntList("[0,1,2,3]").problem, "The stored text is not valid Base64.");
}

}  // namespace
}  // namespace vesmara
