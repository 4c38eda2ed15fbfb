/*
 * Turns a list of int32 values into a padded byte buffer and its Base64 text, and back again.
 * RecordWriter appends fields to a growing buffer; RecordReader moves a cursor over the bytes and
 * remembers the first problem. Because reads after a failure do nothing, ReadIntListRecords can
 * run many of them in a row and test for failure just before it relies on what they read. Both
 * directions use the same type codes and names, so a change to one alters what is written and what
 * is accepted. Reading reports bad data as a problem text, while writing throws when the list is
 * too long.
 */
#include "settings/StoredList.h"

#include <iterator>
#include <limits>
#include <stdexcept>
#include <utility>

#include "settings/Base64.h"

namespace vesmara {

namespace {

// --- The record shape ---

constexpr uint8_t SerializedStreamHeader = 0x00;
constexpr uint8_t SystemClassWithMembersAndTypes = 0x04;
// Stands inside the list record in place of the value of _items; the array itself follows later as
// a record of its own.
constexpr uint8_t MemberReference = 0x09;
constexpr uint8_t MessageEnd = 0x0B;
constexpr uint8_t ArraySinglePrimitive = 0x0F;

constexpr uint8_t BinaryTypePrimitive = 0;
constexpr uint8_t BinaryTypePrimitiveArray = 7;
constexpr uint8_t PrimitiveInt32 = 8;

// The writer alone uses the ids. RootId and ListObjectId must stay equal, because the reader
// rejects a list that is not the root, and ItemsObjectId must be positive and differ from them.
constexpr int32_t RootId = 1;
constexpr int32_t HeaderId = -1;
constexpr int32_t MajorVersion = 1;
constexpr int32_t MinorVersion = 0;
constexpr int32_t ListObjectId = 1;
constexpr int32_t ItemsObjectId = 2;

// The reader compares this text byte for byte, so even a changed space would make the lists
// already stored unreadable.
constexpr std::string_view ListTypeName =
    "System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, "
    "Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
constexpr std::string_view MemberNames[] = {"_items", "_size", "_version"};
// Matches MemberNames by index. A primitive type byte follows for each member as well: for _items
// it gives the type of the elements, for the other two the type of the value itself.
constexpr uint8_t MemberTypes[] = {BinaryTypePrimitiveArray, BinaryTypePrimitive,
                                   BinaryTypePrimitive};

constexpr size_t FirstBufferSize = 256;
// One more doubling would give 2^31 = 2147483648, one above the int32_t maximum, and the capacity
// is written as an int32_t.
constexpr size_t MaxValues = size_t{1} << 30;  // the largest capacity a 32-bit length holds

// --- Writing ---

class RecordWriter {
public:
    void Byte(uint8_t value) { bytes_.push_back(value); }

    void Int32(int32_t value) {
        // Shifting the unsigned bits keeps negative values simple: -2 is written as FE FF FF FF,
        // and 258 as 02 01 00 00.
        const auto bits = static_cast<uint32_t>(value);
        for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<uint8_t>(bits >> shift));
    }

    // The UTF-8 byte count as a 7-bit variable-length integer, then the bytes.
    void String(std::string_view text) {
        // Seven bits go into each byte, lowest first, and a set top bit says that another byte
        // follows. A length of 300 gives AC 02: the low seven bits are 44, or 0xAC with the top
        // bit set, and 300 >> 7 is 2.
        auto length = static_cast<uint32_t>(text.size());
        while (length >= 0x80) {
            Byte(static_cast<uint8_t>(length | 0x80));
            length >>= 7;
        }
        Byte(static_cast<uint8_t>(length));
        for (char c : text) Byte(static_cast<uint8_t>(c));
    }

    // Moves the buffer out, so this is the last call made on a writer.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Doubles from 4: 3 values give 4, 5 give 8 and 9 give 16. The caller has already limited count to
// MaxValues, itself a power of two, so the result does not pass it.
size_t CapacityFor(size_t count) {
    if (count == 0) return 0;
    size_t capacity = 4;
    while (capacity < count) capacity *= 2;
    return capacity;
}

// --- Reading ---

// A cursor over the bytes: every read checks the bytes left first, so a failed read never
// touches memory past the end, and the first failure is kept as the problem.
class RecordReader {
public:
    explicit RecordReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool Failed() const { return !problem_.empty(); }
    const std::string& Problem() const { return problem_; }
    // The subtraction is unsigned and would wrap to a huge number if at_ passed the end, so
    // whatever moves at_ must stay within the bytes.
    size_t Left() const { return bytes_.size() - at_; }

    // Later failures do not replace the first, which is nearest the cause. The result is false so
    // that a read can report and return in one statement.
    bool Fail(std::string problem) {
        if (problem_.empty()) problem_ = std::move(problem);
        return false;
    }

    // A failed read leaves `out` untouched, which is why callers give their variables a value
    // beforehand.
    bool Byte(uint8_t& out, std::string_view what) {
        if (Failed()) return false;
        if (Left() < 1) return Fail(EndsBefore(what));
        out = bytes_[at_++];
        return true;
    }

    bool Int32(int32_t& out, std::string_view what) {
        if (Failed()) return false;
        if (Left() < 4) return Fail(EndsBefore(what));
        uint32_t bits = 0;
        // Lowest byte first, mirroring the writer: FE FF FF FF becomes 0xFFFFFFFE, which is -2 as
        // an int32_t.
        for (size_t i = 0; i < 4; ++i) bits |= uint32_t{bytes_[at_ + i]} << (8 * i);
        at_ += 4;
        out = static_cast<int32_t>(bits);
        return true;
    }

    // Reads one byte and requires it to be `expected`.
    bool ExpectByte(uint8_t expected, std::string_view what) {
        uint8_t value = 0;
        if (!Byte(value, what)) return false;
        if (value != expected) {
            return Fail("The " + std::string(what) + " is " + std::to_string(value) + ", not " +
                        std::to_string(expected) + ".");
        }
        return true;
    }

    bool ExpectInt32(int32_t expected, std::string_view what) {
        int32_t value = 0;
        if (!Int32(value, what)) return false;
        if (value != expected) {
            return Fail("The " + std::string(what) + " is " + std::to_string(value) + ", not " +
                        std::to_string(expected) + ".");
        }
        return true;
    }

    // A length-prefixed string that must equal `expected`. The length is a 7-bit
    // variable-length integer of at most five bytes; a longer prefix, a length beyond the
    // 32-bit range or one beyond the bytes left fails before any string byte is read.
    bool ExpectString(std::string_view expected, std::string_view what) {
        if (Failed()) return false;
        // Five parts of seven bits make up to 35 bits, more than 32 bits hold, so the sum is kept
        // in 64 bits and checked against the range afterwards. The bytes AC 02 give 44 + (2 << 7)
        // = 300.
        uint64_t length = 0;
        for (int i = 0;; ++i) {
            if (i == 5)
                return Fail("The length of the " + std::string(what) +
                            " takes more than five bytes.");
            uint8_t part = 0;
            if (!Byte(part, "length of the " + std::string(what))) return false;
            length |= uint64_t{part & 0x7Fu} << (7 * i);
            if ((part & 0x80) == 0) break;
        }
        if (length > uint64_t{std::numeric_limits<int32_t>::max()}) {
            return Fail("The length of the " + std::string(what) + " is out of range.");
        }
        if (length > Left()) return Fail(EndsBefore(what));
        // A view into the input, so a long length claimed by the data causes no copy before the
        // comparison.
        const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + at_),
                                    static_cast<size_t>(length));
        at_ += static_cast<size_t>(length);
        if (text != expected) {
            return Fail("The " + std::string(what) + " is not \"" + std::string(expected) + "\".");
        }
        return true;
    }

    // `count` int32 values; the caller has checked that count * 4 bytes are left.
    void Int32s(size_t count, std::vector<int32_t>& out) {
        out.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            int32_t value = 0;
            Int32(value, "array values");
            out.push_back(value);
        }
    }

    // Does no check of its own: the caller must know that `count` bytes are left, or Left() would
    // wrap.
    void Skip(size_t count) { at_ += count; }

private:
    static std::string EndsBefore(std::string_view what) {
        return "The bytes end before the " + std::string(what) + ".";
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
    std::string problem_;
};

IntListReadResult Problem(std::string problem) {
    return {{}, std::move(problem)};
}

}  // namespace

std::vector<uint8_t> EncodeIntListRecords(std::span<const int32_t> values) {
    if (values.size() > MaxValues) {
        throw std::length_error("EncodeIntListRecords: more values than a 32-bit capacity holds");
    }
    const size_t count = values.size();
    const size_t capacity = CapacityFor(count);

    RecordWriter out;
    out.Byte(SerializedStreamHeader);
    out.Int32(RootId);
    out.Int32(HeaderId);
    out.Int32(MajorVersion);
    out.Int32(MinorVersion);

    out.Byte(SystemClassWithMembersAndTypes);
    out.Int32(ListObjectId);
    out.String(ListTypeName);
    // The members are described in groups, not one by one: all names, then all types, then all
    // primitive types, and after them the three values. The reader expects the same order.
    out.Int32(static_cast<int32_t>(std::size(MemberNames)));
    for (std::string_view name : MemberNames) out.String(name);
    for (uint8_t type : MemberTypes) out.Byte(type);
    for (size_t i = 0; i < std::size(MemberNames); ++i) out.Byte(PrimitiveInt32);
    out.Byte(MemberReference);
    out.Int32(ItemsObjectId);
    out.Int32(static_cast<int32_t>(count));  // _size
    out.Int32(static_cast<int32_t>(count));  // _version: one change per value added

    out.Byte(ArraySinglePrimitive);
    out.Int32(ItemsObjectId);
    out.Int32(static_cast<int32_t>(capacity));
    out.Byte(PrimitiveInt32);
    for (int32_t value : values) out.Int32(value);
    // The unused slots are written too, because the array record states the capacity as its length
    // and the end record must follow the last slot.
    for (size_t i = count; i < capacity; ++i) out.Int32(0);

    out.Byte(MessageEnd);

    // Everything except the array slots takes 205 bytes. Eight values add 32, and the 237 bytes
    // are padded to 256; nine values need 16 slots, or 64 bytes, and the 269 bytes are padded to
    // 512.
    std::vector<uint8_t> bytes = out.Take();
    size_t bufferSize = FirstBufferSize;
    while (bufferSize < bytes.size()) bufferSize *= 2;
    bytes.resize(bufferSize, 0);
    return bytes;
}

std::string SerializeIntList(std::span<const int32_t> values) {
    return Base64Encode(EncodeIntListRecords(values));
}

IntListReadResult ReadIntListRecords(std::span<const uint8_t> bytes) {
    RecordReader in(bytes);

    // 1. Serialization header. The header id is not checked: readers ignore it.
    in.ExpectByte(SerializedStreamHeader, "first record type");
    int32_t rootId = 0;
    in.Int32(rootId, "root id");
    int32_t headerId = 0;
    in.Int32(headerId, "header id");
    in.ExpectInt32(MajorVersion, "major version");
    in.ExpectInt32(MinorVersion, "minor version");

    // 2. The list object, with exactly the expected class and members. Writers number objects
    // as they like; the list must be the root and _items must refer to the array that follows.
    in.ExpectByte(SystemClassWithMembersAndTypes, "second record type");
    int32_t listId = 0;
    in.Int32(listId, "list object id");
    // Tested before the ids are compared; otherwise bytes that end early would be reported as
    // mismatched ids, with the starting value 0 standing for an id that was not read.
    if (in.Failed()) return Problem(in.Problem());
    if (listId != rootId) {
        return Problem("The list object id " + std::to_string(listId) + " is not the root id " +
                       std::to_string(rootId) + ".");
    }
    if (listId == 0) return Problem("The list object id is 0.");
    in.ExpectString(ListTypeName, "class name");
    in.ExpectInt32(static_cast<int32_t>(std::size(MemberNames)), "member count");
    in.ExpectString(MemberNames[0], "first member name");
    in.ExpectString(MemberNames[1], "second member name");
    in.ExpectString(MemberNames[2], "third member name");
    in.ExpectByte(MemberTypes[0], "type of _items");
    in.ExpectByte(MemberTypes[1], "type of _size");
    in.ExpectByte(MemberTypes[2], "type of _version");
    in.ExpectByte(PrimitiveInt32, "element type of _items");
    in.ExpectByte(PrimitiveInt32, "primitive type of _size");
    in.ExpectByte(PrimitiveInt32, "primitive type of _version");
    in.ExpectByte(MemberReference, "record type of _items");
    int32_t itemsId = 0;
    in.Int32(itemsId, "id that _items refers to");
    int32_t size = 0;
    int32_t version = 0;
    in.Int32(size, "_size");
    in.Int32(version, "_version");  // any value: it only counts changes to the list
    if (in.Failed()) return Problem(in.Problem());
    if (itemsId <= 0 || itemsId == listId) {
        return Problem("The id that _items refers to (" + std::to_string(itemsId) +
                       ") cannot name an array.");
    }
    // A negative _size would pass the later comparison with the array length and become a huge
    // count when cast to size_t.
    if (size < 0) return Problem("The _size is negative (" + std::to_string(size) + ").");

    // 3. The array of items.
    in.ExpectByte(ArraySinglePrimitive, "third record type");
    in.ExpectInt32(itemsId, "array object id");
    int32_t length = 0;
    in.Int32(length, "array length");
    if (in.Failed()) return Problem(in.Problem());
    if (length < 0) {
        return Problem("The array length is negative (" + std::to_string(length) + ").");
    }
    if (size > length) {
        return Problem("The _size " + std::to_string(size) + " is larger than the array length " +
                       std::to_string(length) + ".");
    }
    in.ExpectByte(PrimitiveInt32, "array element type");
    if (in.Failed()) return Problem(in.Problem());
    // Widened before multiplying, since a length near 2147483647 times 4 overflows 32 bits. This
    // one test covers the values read and the slots skipped, because _size is at most the length:
    // for a _size of 5 and a length of 8 it asks for 32 bytes, of which 20 are read and 12
    // skipped. It also comes before the reserve in Int32s, so memory is taken just for values
    // whose bytes are there.
    const auto arrayBytes = static_cast<uint64_t>(length) * 4;
    if (arrayBytes > in.Left()) return Problem("The bytes end before the array values.");
    std::vector<int32_t> values;
    in.Int32s(static_cast<size_t>(size), values);
    in.Skip(static_cast<size_t>(length - size) * 4);

    // 4. Message end; whatever follows it is ignored.
    in.ExpectByte(MessageEnd, "record type after the array");
    // The values are handed out once the end record has been found, so a list cut off right after
    // its array counts as unreadable, not as complete.
    if (in.Failed()) return Problem(in.Problem());
    return {std::move(values), {}};
}

IntListReadResult DeserializeIntList(std::string_view text) {
    std::optional<std::vector<uint8_t>> bytes = Base64Decode(text);
    if (!bytes) return Problem("The stored text is not valid Base64.");
    return ReadIntListRecords(*bytes);
}

}  // namespace vesmara
