// Sections: the XML form, file access, the store.
#include "platform/detail/PreferenceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <pugixml.hpp>
#include <system_error>
#include <utility>

#include "platform/prefs.h"

namespace vesmara {
namespace detail {

// ---- The XML form ----

namespace {

// Whitespace that is the sole content of an element is kept, so a stored text of one space reads
// back as one space and not as empty. Fragment mode lets a document with no root or with stray
// top-level text through the parser, which leaves ParsePreferenceXml to report those cases in its
// own words.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_ws_pcdata_single |
                                   pugi::parse_fragment | pugi::parse_declaration;

// Turns a byte offset into a 1-based line by counting the line feeds before it: offset 6 in a text
// whose sixth byte is the first line feed gives 1 + 1 = 2. A negative offset means the position is
// unknown and gives 0, which Load leaves out of its message. Offsets past the end are clamped.
size_t LineAt(std::string_view bytes, ptrdiff_t offset) {
    if (offset < 0) return 0;
    const size_t end = std::min(static_cast<size_t>(offset), bytes.size());
    return 1 + static_cast<size_t>(std::count(bytes.begin(), bytes.begin() + end, '\n'));
}

bool IsXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsAllSpace(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsXmlSpace);
}

// Decimal, an optional sign, nothing around it.
std::optional<int32_t> ParseInt32(std::string_view text) {
    // std::from_chars takes a minus but no plus, so a leading plus is dropped here. The test of
    // the next character keeps "+-5" from being read as -5; a lone "+" stays and fails below.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    int32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Trailing characters leave ptr short of end, so "12 " and "12px" are refused, and 2147483648
    // is refused as out of range instead of wrapping.
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

enum class EscapeFor { Attribute, Text };

// Within the switch, continue finishes the character, while break falls through to the numeric
// reference below. A line feed is copied as it is in a text, but in an attribute it becomes a
// reference with the number 10.
void AppendEscaped(std::string& out, std::string_view text, EscapeFor where) {
    for (const char c : text) {
        // Unsigned, so that the bytes of multi-byte UTF-8 characters compare as 0x80 and up and
        // are copied unchanged; as a negative char they would fail the 0x20 test and be written as
        // references.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                out += "&amp;";
                continue;
            case '<':
                out += "&lt;";
                continue;
            case '>':
                out += "&gt;";
                continue;
            case '"':
                // The formatter delimits attributes with double quotes, so a bare quote would end
                // one early; in element text it has no special meaning.
                out += where == EscapeFor::Attribute ? "&quot;" : "\"";
                continue;
            case '\t':
            case '\n':
                // Attribute values read back with these turned into spaces unless escaped.
                if (where == EscapeFor::Text) {
                    out += c;
                    continue;
                }
                break;
            case '\0':
                continue;  // never stored: sets with a NUL are refused
            default:
                if (byte >= 0x20) {
                    out += c;
                    continue;
                }
                break;
        }
        // Carriage returns (which readers turn into line feeds) and other control characters.
        out += "&#";
        out += std::to_string(byte);
        out += ';';
    }
}

std::string ElementName(const pugi::xml_node& node) {
    return QuoteForMessage(node.name());
}

PreferenceXmlError ErrorAt(std::string_view bytes, const pugi::xml_node& node, std::string what) {
    return {LineAt(bytes, node.offset_debug()), std::move(what)};
}

// The text of a <string> element, or nullopt when it holds an element.
std::optional<std::string> StringContent(const pugi::xml_node& node) {
    std::string text;
    // The text may arrive in several nodes, for instance plain text followed by a CDATA section,
    // or two runs parted by a comment, so all the pieces are joined in order. An element with no
    // children gives an empty string, which is a valid value and distinct from nullopt.
    for (const pugi::xml_node& child : node.children()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata) {
            text += child.value();
        } else if (type == pugi::node_element) {
            return std::nullopt;
        }
    }
    return text;
}

// Adds the recognised entries of the map element to values and stops at the first bad one, leaving
// those already added for the caller to clear. When a name occurs twice the later entry wins, even
// if its type differs. Elements of unrecognised kinds are passed over without an error and do not
// reach values.
std::optional<PreferenceXmlError> ReadMapEntries(std::string_view bytes, const pugi::xml_node& map,
                                                 PreferenceMap& values) {
    for (const pugi::xml_node& node : map.children()) {
        if (node.type() != pugi::node_element) continue;
        const std::string_view element = node.name();
        const pugi::xml_attribute nameAttr = node.attribute("name");
        const pugi::xml_attribute valueAttr = node.attribute("value");
        // Built before the name is checked; this works because pugixml returns an empty string as
        // the value of a missing attribute.
        const std::string described =
            "<" + std::string(element) + " name=" + QuoteForMessage(nameAttr.value()) + ">";
        if (element == "int" || element == "string") {
            if (!nameAttr)
                return ErrorAt(bytes, node, "<" + std::string(element) + "> without a name");
        }
        if (element == "int") {
            // An absent value and an empty one are told apart: an empty one passes here and is
            // then refused by ParseInt32.
            if (!valueAttr) return ErrorAt(bytes, node, described + " without a value");
            const std::optional<int32_t> value = ParseInt32(valueAttr.value());
            if (!value) {
                return ErrorAt(bytes, node,
                               described + " value " + QuoteForMessage(valueAttr.value()) +
                                   " is not a 32-bit integer");
            }
            values.insert_or_assign(nameAttr.value(), *value);
        } else if (element == "string") {
            std::optional<std::string> text = StringContent(node);
            if (!text) return ErrorAt(bytes, node, described + " holds an element");
            values.insert_or_assign(nameAttr.value(), std::move(*text));
        } else if (element == "long" || element == "boolean" || element == "float") {
            // These kinds are kept as the element name and the raw text, without checking the
            // number, so that FormatPreferenceXml can write them back as they were. One that lacks
            // a name or a value is skipped and does not cause the whole file to be refused.
            if (nameAttr && valueAttr) {
                values.insert_or_assign(nameAttr.value(),
                                        OtherPreference{std::string(element), valueAttr.value()});
            }
        }
    }
    return std::nullopt;
}

}  // namespace

// A returned value means failure and nullopt means success. On failure values is left empty,
// whatever it held before, so a caller never sees half a file.
std::optional<PreferenceXmlError> ParsePreferenceXml(std::string_view bytes,
                                                     PreferenceMap& values) {
    values.clear();
    if (bytes.empty()) return PreferenceXmlError{0, "empty file"};
    // The parser stops at a NUL; XML cannot hold one anyway.
    if (const size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
        return PreferenceXmlError{LineAt(bytes, static_cast<ptrdiff_t>(nul)), "NUL byte"};
    }

    pugi::xml_document document;
    // The encoding is fixed, so pugixml neither guesses nor converts it, and the error offset
    // counts bytes of the input, as LineAt expects.
    const pugi::xml_parse_result parsed =
        document.load_buffer(bytes.data(), bytes.size(), kParseOptions, pugi::encoding_utf8);
    if (!parsed) {
        return PreferenceXmlError{LineAt(bytes, parsed.offset),
                                  std::string("malformed XML: ") + parsed.description()};
    }

    pugi::xml_node map;
    // Fragment mode allows any number of top-level nodes, so the rule of a single root is enforced
    // here. The declaration and white space between nodes are ignored.
    for (const pugi::xml_node& node : document.children()) {
        const pugi::xml_node_type type = node.type();
        if (type == pugi::node_element) {
            if (map) return ErrorAt(bytes, node, "more than one top-level element");
            map = node;
        } else if ((type == pugi::node_pcdata || type == pugi::node_cdata) &&
                   !IsAllSpace(node.value())) {
            return ErrorAt(bytes, node, "text outside the <map> element");
        }
    }
    if (!map) return PreferenceXmlError{0, "no <map> element"};
    if (std::string_view(map.name()) != "map") {
        return ErrorAt(bytes, map, "root element " + ElementName(map) + " is not <map>");
    }
    if (std::optional<PreferenceXmlError> error = ReadMapEntries(bytes, map, values)) {
        values.clear();
        return error;
    }
    return std::nullopt;
}

// The inverse of ParsePreferenceXml for values that went through it or through Set: names, and the
// texts of each kind, are escaped so that they read back equal.
std::string FormatPreferenceXml(const PreferenceMap& values) {
    std::string out = "<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\n";
    if (values.empty()) {
        out += "<map />\n";
        return out;
    }
    out += "<map>\n";
    for (const auto& [key, value] : values) {
        out += "    <";
        if (const auto* number = std::get_if<int32_t>(&value)) {
            out += "int name=\"";
            AppendEscaped(out, key, EscapeFor::Attribute);
            out += "\" value=\"" + std::to_string(*number) + "\" />\n";
        } else if (const auto* text = std::get_if<std::string>(&value)) {
            out += "string name=\"";
            AppendEscaped(out, key, EscapeFor::Attribute);
            out += "\">";
            AppendEscaped(out, *text, EscapeFor::Text);
            out += "</string>\n";
        } else {
            const auto& other = std::get<OtherPreference>(value);
            // The element name goes out unescaped; the parser fills it with long, boolean or float
            // and nothing else.
            out += other.element + " name=\"";
            AppendEscaped(out, key, EscapeFor::Attribute);
            out += "\" value=\"";
            AppendEscaped(out, other.value, EscapeFor::Attribute);
            out += "\" />\n";
        }
    }
    out += "</map>\n";
    return out;
}

std::string PreferenceValueText(const PreferenceValue& value) {
    if (const auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return std::get<OtherPreference>(value).value;
}

// Makes text from a file or a caller fit for a one-line message: control characters, quotes and
// backslashes are escaped. The limit of 40 counts input bytes, so the escaped result can be
// longer.
std::string QuoteForMessage(std::string_view text) {
    constexpr size_t kMaxShown = 40;
    bool shortened = false;
    if (text.size() > kMaxShown) {
        // The cut moves back while it points at a UTF-8 continuation byte, so no character is
        // split. If a two-byte character fills bytes 39 and 40, the cut goes from 40 to 39 and the
        // character is dropped whole.
        size_t cut = kMaxShown;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut);
        shortened = true;
    }
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Two hexadecimal digits, high half first: byte 0x1B is shown as \x1b.
            constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += shortened ? "...\"" : "\"";
    return out;
}

}  // namespace detail

// ---- File access ----

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxFileBytes = size_t{16} << 20;

std::string ErrnoText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// Messages carry the file name without its folders. A path that ends in a separator has no file
// name, so the whole path is used.
std::string DisplayName(const fs::path& path) {
    const std::string name = path.filename().string();
    return name.empty() ? path.string() : name;
}

struct FileRead {
    // Load treats Missing as a new, empty store and says nothing, while Failed makes it move the
    // file aside and report.
    enum class Outcome { Ok, Missing, Failed };
    Outcome outcome = Outcome::Missing;
    std::string bytes;
    std::string failure;  // what went wrong, when Failed
};

FileRead ReadWholeFile(const fs::path& path) {
    FileRead read;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested before the general error check, because a missing file can set ec too. A path that
    // runs through something other than a folder also counts as missing.
    if (status.type() == fs::file_type::not_found || ec == std::errc::not_a_directory) return read;
    // From here on every exit is a failure unless the outcome is changed again, which happens at
    // the end of the file or when the file vanishes before it is opened.
    read.outcome = FileRead::Outcome::Failed;
    if (ec) {
        read.failure = "cannot inspect: " + ec.message();
        return read;
    }
    // Refused before opening, since opening a named pipe for reading could block until a writer
    // appears.
    if (status.type() != fs::file_type::regular) {
        read.failure = "not a regular file";
        return read;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // The file can disappear between the status check and the open; that is the same case as
        // never having existed.
        if (errno == ENOENT) {
            read.outcome = FileRead::Outcome::Missing;
        } else {
            read.failure = "cannot open: " + ErrnoText(errno);
        }
        return read;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            read.failure = "cannot read: " + ErrnoText(errno);
            break;
        }
        if (got == 0) {
            read.outcome = FileRead::Outcome::Ok;
            break;
        }
        // Checked against the bytes really read, so a file that grows meanwhile is caught too.
        // Exactly 16 MiB is accepted. The part read so far stays in bytes, so use it only when the
        // outcome is Ok.
        if (read.bytes.size() + static_cast<size_t>(got) > kMaxFileBytes) {
            read.failure = "larger than 16 MiB";
            break;
        }
        read.bytes.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    return read;
}

// Writes all of `data`; false with errno set on failure.
bool WriteAll(int fd, std::string_view data) {
    // One write may take fewer bytes than asked, so the part written is cut off the front and the
    // rest is tried again. A signal that interrupts the call is not an error.
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            // A write that returns 0 does not set errno, and the caller builds its message from
            // errno; this also keeps the loop from spinning without progress.
            errno = ENOSPC;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Creates `path`, which must not exist, holding `data`, synced. Nullopt on success; nothing is
// left at `path` on failure.
std::optional<std::string> WriteNewFile(const fs::path& path, std::string_view data) {
    // O_EXCL makes the open fail if anything has this name, a symbolic link included. The early
    // return below therefore leaves an existing file alone, while the unlink at the end concerns a
    // file created here.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    if (fd < 0) return "create " + DisplayName(path) + ": " + ErrnoText(errno);
    std::optional<std::string> failure;
    if (!WriteAll(fd, data)) {
        failure = "write " + DisplayName(path) + ": " + ErrnoText(errno);
    } else if (::fsync(fd) != 0) {
        failure = "sync " + DisplayName(path) + ": " + ErrnoText(errno);
    }
    // Closing can report a write error that was held back until then. An earlier failure is kept,
    // since it is nearer to the cause.
    if (::close(fd) != 0 && !failure)
        failure = "close " + DisplayName(path) + ": " + ErrnoText(errno);
    if (failure) ::unlink(path.c_str());
    return failure;
}

// Syncs the folder holding `path` so that a rename in it lasts. Folders that cannot be opened
// for reading or synced at all are accepted: there is nothing more to do there.
std::optional<std::string> SyncFolderOf(const fs::path& path) {
    // A bare file name has no parent path, and its folder is the current one.
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EACCES) return std::nullopt;
        return "open folder: " + ErrnoText(errno);
    }
    std::optional<std::string> failure;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP && errno != EOPNOTSUPP) {
        failure = "sync folder: " + ErrnoText(errno);
    }
    ::close(fd);
    return failure;
}

// Replaces the file at `path` by `content` so that a crash leaves the old or the new file,
// never a part of one. Nullopt on success.
std::optional<std::string> WriteAtomically(const fs::path& path, std::string_view content) {
    // The temporary file is in the same folder as the target, because rename cannot move a file
    // across file systems.
    fs::path temporary = path;
    temporary += ".tmp";
    // A temporary file left by a crash is removed rather than truncated, so that a symbolic
    // link there is never written through; whatever cannot be removed makes the create fail.
    ::unlink(temporary.c_str());
    if (std::optional<std::string> failure = WriteNewFile(temporary, content)) return failure;
    // The content was synced before this point. Renaming first could let a crash leave the final
    // name on a file whose data never reached the disk.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved because the unlink that follows may change errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        return "rename " + DisplayName(temporary) + ": " + ErrnoText(error);
    }
    // A failure here is reported although the new file is already in place; Flush then keeps its
    // values marked as unsaved, and the next Flush writes them again.
    return SyncFolderOf(path);
}

struct KeptAside {
    std::optional<fs::path> path;  // where the bad file now is
    std::string failure;           // why it is not kept, when path is empty
};

// Moves the file at `path` to the first free "<path>.bad-N"; when it cannot move, writes the
// bytes read from it there instead.
KeptAside MoveAside(const fs::path& path, std::string_view bytes, bool haveBytes) {
    constexpr int kMaxTries = 10000;
    for (int n = 1; n <= kMaxTries; ++n) {
        fs::path candidate = path;
        candidate += ".bad-" + std::to_string(n);
        std::error_code ec;
        // The link itself is inspected, not its target, so a dangling symbolic link counts as a
        // taken name. The check matters because rename would silently replace an existing file,
        // such as one kept from an earlier failure.
        const fs::file_status status = fs::symlink_status(candidate, ec);
        if (status.type() != fs::file_type::not_found) {
            // An inspection error ends the search, since trying thousands of further names would
            // probably meet the same error.
            if (ec) return {std::nullopt, "cannot inspect " + DisplayName(candidate)};
            continue;
        }
        if (::rename(path.c_str(), candidate.c_str()) == 0) return {candidate, {}};
        const std::string renameFailure = ErrnoText(errno);
        // WriteNewFile returns nullopt on success, hence the negation. In this case the bad file
        // also remains at its old path, and the copy keeps its content when a later Flush replaces
        // it.
        if (haveBytes && !WriteNewFile(candidate, bytes)) return {candidate, {}};
        return {std::nullopt, "cannot move it: " + renameFailure};
    }
    return {std::nullopt, "no free \".bad-N\" name"};
}

}  // namespace

// ---- The store ----

PreferenceFile::PreferenceFile(std::filesystem::path path, PreferenceObserver* observer)
    : path_(std::move(path)), observer_(observer) {
    // The observer can be called from here, before the constructor has returned, so it must be
    // ready for use when it is passed in.
    Load();
}

// A missing file leaves the store empty without a message. A file that cannot be read or parsed is
// moved aside before the store starts empty, so that the next Flush does not destroy it. A typical
// message begins "prefs.xml:3: unreadable preference file", with the line left out when it is
// unknown.
void PreferenceFile::Load() {
    FileRead read = ReadWholeFile(path_);
    if (read.outcome == FileRead::Outcome::Missing) return;
    size_t line = 0;
    std::string what = read.failure;
    if (read.outcome == FileRead::Outcome::Ok) {
        std::optional<detail::PreferenceXmlError> error =
            detail::ParsePreferenceXml(read.bytes, values_);
        if (!error) return;
        line = error->line;
        what = std::move(error->what);
    }
    values_.clear();
    // The bytes are offered as a fallback copy only after a complete read; after a failed one they
    // may be just the start of the file.
    const KeptAside aside = MoveAside(path_, read.bytes, read.outcome == FileRead::Outcome::Ok);
    std::string message = DisplayName(path_);
    if (line > 0) message += ":" + std::to_string(line);
    message += ": unreadable preference file (" + what + "), ";
    message += aside.path ? "kept as " + DisplayName(*aside.path)
                          : "could not keep it aside (" + aside.failure + ")";
    message += "; starting empty";
    Problem(message);
}

void PreferenceFile::Problem(const std::string& message) const {
    if (observer_) observer_->OnPreferenceProblem(message);
}

// SetInt and SetString both end here. The change stays in memory until Flush.
void PreferenceFile::Set(std::string_view key, detail::PreferenceValue value) {
    const auto* text = std::get_if<std::string>(&value);
    // The formatter drops NUL characters, so such a key or text would come back changed. A refused
    // value is reported as a problem, with no OnPreferenceSet call.
    if (key.find('\0') != std::string_view::npos ||
        (text && text->find('\0') != std::string::npos)) {
        Problem(DisplayName(path_) + ": preference " + detail::QuoteForMessage(key) +
                " not stored (keys and texts cannot hold a NUL character)");
        return;
    }
    // Taken now because value may be moved from below, while the observer still needs its text.
    const std::string valueText = detail::PreferenceValueText(value);
    const auto found = values_.find(key);
    if (found == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
        // Marked only on a real change, so setting an equal value costs no write at the next
        // Flush. The type is part of the comparison: the number 5 and the text "5" differ. The
        // observer is told in either case.
        dirty_ = true;
    } else if (found->second != value) {
        found->second = std::move(value);
        dirty_ = true;
    }
    if (observer_) observer_->OnPreferenceSet(key, valueText);
}

// Nothing is converted: a key that holds the text "5", or a value kept from a long element, gives
// the default.
int32_t PreferenceFile::GetInt(std::string_view key, int32_t defaultValue) const {
    const auto found = values_.find(key);
    if (found == values_.end()) return defaultValue;
    const auto* number = std::get_if<int32_t>(&found->second);
    return number ? *number : defaultValue;
}

void PreferenceFile::SetInt(std::string_view key, int32_t value) {
    Set(key, value);
}

std::string PreferenceFile::GetString(std::string_view key, std::string_view defaultValue) const {
    const auto found = values_.find(key);
    if (found != values_.end()) {
        if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
    }
    return std::string(defaultValue);
}

void PreferenceFile::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

// True for a value of any kind, so GetInt or GetString may still return the default for a key that
// exists.
bool PreferenceFile::HasKey(std::string_view key) const {
    return values_.contains(key);
}

// The file keeps its old content until Flush writes an empty map. On a store that is already empty
// nothing is marked, and Flush has nothing new to write.
void PreferenceFile::DeleteAll() {
    if (values_.empty()) return;
    values_.clear();
    dirty_ = true;
}

// With no change pending it succeeds without touching the disk. After a failed write dirty_ stays
// set, so a later call tries again with the values then in memory. The observer hears the result
// either way.
bool PreferenceFile::Flush() {
    if (dirty_) {
        if (std::optional<std::string> failure =
                WriteAtomically(path_, detail::FormatPreferenceXml(values_))) {
            Problem(DisplayName(path_) + ": could not write preference file (" + *failure +
                    "); values kept in memory");
            if (observer_) observer_->OnPreferenceFlush(false);
            return false;
        }
        dirty_ = false;
    }
    if (observer_) observer_->OnPreferenceFlush(true);
    return true;
}

// Reads the file afresh, so values set in a store but not yet flushed are not seen. Unlike Load it
// neither reports a bad file nor moves it; a missing file, a bad file and an absent key all give
// nullopt.
std::optional<std::string> PreferenceFile::ReadStoredValue(const std::filesystem::path& path,
                                                           std::string_view key) {
    const FileRead read = ReadWholeFile(path);
    if (read.outcome != FileRead::Outcome::Ok) return std::nullopt;
    detail::PreferenceMap values;
    if (detail::ParsePreferenceXml(read.bytes, values)) return std::nullopt;
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return detail::PreferenceValueText(found->second);
}

}  // namespace vesmara
