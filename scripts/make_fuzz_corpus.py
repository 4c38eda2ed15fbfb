#!/usr/bin/env python3
"""Writes the seed files of fuzz/corpus/stored_list/ and fuzz/corpus/text_table/.

The stored lists are built here straight from the record layout (serialization header, system
class record of the generic list of Int32, primitive Int32 array, message end, zero fill to
256, 512, ... bytes), independently of src/settings/, so the seeds double as a cross-check of
the C++ writer. Run from anywhere: python3 scripts/make_fuzz_corpus.py
"""

import base64
import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parent.parent
TYPE_NAME = (b"System.Collections.Generic.List`1[[System.Int32, mscorlib, Version=4.0.0.0, "
             b"Culture=neutral, PublicKeyToken=b77a5c561934e089]]")
assert len(TYPE_NAME) == 126


def i32(value):
    return struct.pack("<i", value)


def lp(text):
    assert len(text) < 0x80
    return bytes([len(text)]) + text


def capacity_for(count):
    if count == 0:
        return 0
    capacity = 4
    while capacity < count:
        capacity *= 2
    return capacity


def records(values, capacity=None, size=None, version=None):
    capacity = capacity_for(len(values)) if capacity is None else capacity
    size = len(values) if size is None else size
    version = len(values) if version is None else version
    out = b"\x00" + i32(1) + i32(-1) + i32(1) + i32(0)
    out += b"\x04" + i32(1) + lp(TYPE_NAME) + i32(3)
    out += lp(b"_items") + lp(b"_size") + lp(b"_version")
    out += bytes([7, 0, 0]) + bytes([8, 8, 8])
    out += b"\x09" + i32(2) + i32(size) + i32(version)
    out += b"\x0f" + i32(2) + i32(capacity) + b"\x08"
    slots = list(values) + [0] * (capacity - len(values))
    out += b"".join(i32(v) for v in slots[:capacity])
    out += b"\x0b"
    return out


def buffer_of(recs):
    size = 256
    while size < len(recs):
        size *= 2
    return recs + bytes(size - len(recs))


def write(folder, name, data):
    path = ROOT / "fuzz" / "corpus" / folder / name
    path.write_bytes(data)
    print(f"{path.relative_to(ROOT)}: {len(data)} bytes")


def stored_lists():
    lists = {0: [], 1: [3], 4: [0, 1, 2, 3], 5: [0, 1, 2, 3, 8], 9: list(range(9))}
    expected_records = {0: 205, 1: 221, 4: 221, 5: 237, 9: 269}
    for count, values in lists.items():
        recs = records(values)
        assert len(recs) == expected_records[count], (count, len(recs))
        buf = buffer_of(recs)
        write("stored_list", f"list_{count}.bin", buf)
        write("stored_list", f"list_{count}.b64", base64.b64encode(buf))

    good = buffer_of(records([0, 1, 2, 3]))
    text = base64.b64encode(good)

    def patched(at, new):
        b = bytearray(good)
        b[at:at + len(new)] = new
        return bytes(b)

    # Offsets: 22 name length, 186 _size, 199 array length, 203 element type, 220 message end.
    write("stored_list", "broken_bad_char.b64", b"*" + text[1:])
    write("stored_list", "broken_padding_trimmed.b64", text[:-2])
    over = patched(186, i32(5))
    write("stored_list", "broken_size_above_capacity.bin", over)
    write("stored_list", "broken_size_above_capacity.b64", base64.b64encode(over))
    write("stored_list", "broken_negative_size.bin", patched(186, i32(-1)))
    write("stored_list", "broken_huge_array_length.bin", patched(199, i32(0x7FFFFFFF)))
    write("stored_list", "broken_int64_array.bin", patched(203, b"\x09"))
    write("stored_list", "broken_no_message_end.bin", patched(220, b"\x0a"))
    write("stored_list", "broken_truncated.bin", good[:200])
    # The one-byte length 126 replaced by a five-byte length of 2^32 - 1.
    write("stored_list", "broken_huge_name_length.bin",
          good[:22] + b"\xff\xff\xff\xff\x0f" + good[23:])


def text_tables():
    bom = b"\xef\xbb\xbf"
    write("text_table", "lf.txt",
          b"HelpScene_Content\tImages/Help/Help1_en\nMapScene_RouteText\tRoute\n")
    write("text_table", "crlf.txt", b"a\t1\r\nb\ttwo\\nlines\r\nc\t3\tignored\r\n")
    write("text_table", "bom_cr.txt", bom + b"a\t1\rb\t2\r\rc\t3")
    write("text_table", "bad_lines.txt", b"a\t1\nnotab\n\na\tdup\n\tempty\n")
    write("text_table", "invalid_utf8.txt",
          b"k\t\xc0\xaf\nj\t\xed\xa0\x80\nl\t\xf4\x90\x80\x80\nm\t\xe3\x81\n")
    write("text_table", "multibyte.txt",
          "VRVesmaraScene_Minamimon\t南門の復元パノラマを見ますか？\n"
          "LanguageSelectScene_KOButton\t한국어\n".encode())


if __name__ == "__main__":
    stored_lists()
    text_tables()
