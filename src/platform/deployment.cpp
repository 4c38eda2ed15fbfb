/*
 * Turns a JSON settings text into a checked DeploymentConfig, or into one error that names the
 * text and the line at fault. LoadDeploymentConfig reads the file and hands it to
 * ParseDeploymentConfig, which parses the JSON, scans the raw text again for the top-level keys
 * and their lines, copies the values over the defaults and then checks the merged result. A
 * Checker keeps the first failure, and the config is handed over only when there is none.
 * SplitAddress is the common base of the address rules, both here and in AddressAllowed.
 */
#include "platform/deployment.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <utility>

namespace vesmara {

namespace {

using nlohmann::json;

constexpr size_t MaxOutboxCap = 1000000;

// Changes ASCII letters only and does not depend on the locale.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string LowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

bool IsAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// RFC 3986: ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool ValidScheme(std::string_view s) {
    if (s.empty() || !IsAlpha(s[0])) return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
    });
}

// Dotted identifiers, each piece a letter then letters, digits or '_'; two pieces at least.
bool ValidPackage(std::string_view s) {
    int pieces = 0;
    size_t start = 0;
    // The <= gives a trailing dot its empty last piece, which is refused: "org." fails at start 4,
    // while "org.example" leaves the loop with start 12 and two pieces.
    while (start <= s.size()) {
        size_t end = s.find('.', start);
        if (end == std::string_view::npos) end = s.size();
        const std::string_view piece = s.substr(start, end - start);
        if (piece.empty() || !IsAlpha(piece[0])) return false;
        if (!std::all_of(piece.begin(), piece.end(),
                         [](char c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }))
            return false;
        ++pieces;
        start = end + 1;
    }
    return pieces >= 2;
}

// The string_view members point into the text given to SplitAddress, which must outlive this
// struct. scheme and host are copies because they are lowered.
struct Address {
    std::string scheme;     // lower case
    std::string_view rest;  // after "scheme:"
    bool hasAuthority = false;
    std::string_view userinfo;
    std::string host;  // lower case, brackets kept for IPv6
};

std::optional<Address> SplitAddress(std::string_view address) {
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    if (!ValidScheme(address.substr(0, colon))) return std::nullopt;
    // Refuses spaces, control characters and DEL anywhere in the address. Without the unsigned
    // cast, bytes from 0x80 up would be negative where char is signed and would be refused too.
    for (char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    Address a;
    a.scheme = LowerText(address.substr(0, colon));
    a.rest = address.substr(colon + 1);
    if (a.rest.substr(0, 2) == "//") {
        a.hasAuthority = true;
        std::string_view authority = a.rest.substr(2);
        // The authority ends at the first of these characters. Cutting here first keeps an '@' or
        // ':' of the path or query from being read as part of the host.
        authority = authority.substr(0, authority.find_first_of("/?#"));
        // The last '@' divides user part and host, so "a@b@host" has the host "host".
        const size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            a.userinfo = authority.substr(0, at);
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        // Colons inside brackets belong to the IPv6 address, not to a port: "[::1]:8080" gives
        // "[::1]". Without a closing bracket the host is empty, which AddressAllowed refuses for
        // web schemes.
        if (!host.empty() && host[0] == '[') {
            const size_t close = host.find(']');
            host = close == std::string_view::npos ? std::string_view{} : host.substr(0, close + 1);
        } else {
            host = host.substr(0, host.find(':'));
        }
        a.host = LowerText(host);
    }
    return a;
}

bool IsWebScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https";
}

bool IsLoopback(const std::string& host) {
    return host == "localhost" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

int LineAtOffset(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + offset, '\n'));
}

struct KeyAt {
    std::string key;
    int line;
};

// The keys of the top-level object of a text that parsed, with the line each starts on.
std::vector<KeyAt> TopLevelKeys(std::string_view text) {
    std::vector<KeyAt> keys;
    int depth = 0;
    int line = 1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n') {
            ++line;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            const size_t start = i;
            // Steps over each escaped character, so \" does not end the string. Braces and
            // brackets inside the string are passed over with it and cannot upset depth; i stops
            // on the closing quote.
            for (++i; i < text.size() && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
            // Depth 1 is directly inside the outermost object; strings in nested objects and lists
            // are not settings.
            if (depth != 1) continue;
            size_t next = i + 1;
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t' ||
                                          text[next] == '\r' || text[next] == '\n'))
                ++next;
            // A colon tells a key from a value: in {"a":"b"} the string "a" is followed by ':' and
            // "b" by '}'.
            if (next < text.size() && text[next] == ':') {
                // Raw newlines cannot occur inside a JSON string, so `line` is still right.
                const json decoded = json::parse(text.substr(start, i + 1 - start), nullptr, false);
                // Stored decoded, so a key written with escapes is the same key as its plain
                // spelling, both for lookup in the parsed document and for finding repeats.
                if (decoded.is_string()) keys.push_back({decoded.get<std::string>(), line});
            }
        }
    }
    return keys;
}

// The parser's own wording, without its position (we give the line) and without the text it
// had read, which may be part of a secret.
std::string ParseErrorDescription(const json::parse_error& e) {
    std::string what = e.what();
    const size_t colon = what.find(": ");
    if (colon != std::string::npos) what.erase(0, colon + 2);
    const size_t lastRead = what.find("; last read");
    if (lastRead != std::string::npos) what.erase(lastRead);
    return what;
}

// Holds the first error found. Fail does nothing once an error is set, so callers need to test
// Failed() only where a later step relies on an earlier one having passed.
class Checker {
public:
    Checker(std::string_view name, std::vector<KeyAt> keys) : name_(name), keys_(std::move(keys)) {}

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }

    void Fail(int line, const std::string& what) {
        if (Failed()) return;
        std::ostringstream s;
        s << name_ << ':' << line << ": " << what;
        error_ = s.str();
    }

    // The line of a key, or of the schemes list when the key took its default (a default
    // address refused because the file narrowed the schemes), or 1.
    int LineOf(std::string_view key) const {
        for (const KeyAt& k : keys_)
            if (k.key == key) return k.line;
        for (const KeyAt& k : keys_)
            if (k.key == "allowedSchemes") return k.line;
        return 1;
    }

private:
    std::string name_;
    std::vector<KeyAt> keys_;
    std::string error_;
};

std::string Quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string JoinSchemes(const std::vector<std::string>& schemes) {
    std::string out;
    for (const std::string& s : schemes) out += (out.empty() ? "" : ", ") + s;
    return out;
}

void CheckAddress(Checker& check, std::string_view key, const std::string& value,
                  const std::vector<std::string>& allowed) {
    const int line = check.LineOf(key);
    const auto a = SplitAddress(value);
    if (value.empty()) {
        check.Fail(line, Quoted(key) + " needs an address");
    } else if (!a) {
        // Shown through AddressForDisplay so that anything after '?' or '#' stays out of the error
        // text.
        check.Fail(line, Quoted(key) + " is not an address: " + Quoted(AddressForDisplay(value)));
    } else if (!AddressAllowed(value, allowed) && IsWebScheme(a->scheme) &&
               std::find(allowed.begin(), allowed.end(), a->scheme) != allowed.end()) {
        check.Fail(line, Quoted(key) + " has no host: " + Quoted(AddressForDisplay(value)));
    } else if (!AddressAllowed(value, allowed)) {
        check.Fail(line, Quoted(key) + ": the scheme " + Quoted(a->scheme) +
                             " is not allowed (allowed: " + JoinSchemes(allowed) + ")");
    } else if (!a->userinfo.empty()) {
        check.Fail(line, Quoted(key) + " must not carry a user name or password");
    }
}

void CheckEndpoint(Checker& check, const DeploymentConfig& c) {
    const std::string& value = c.analyticsEndpoint;
    // Unlike the other addresses the endpoint is optional, so empty returns before CheckAddress
    // would refuse it.
    if (value.empty()) return;
    const int line = check.LineOf("analyticsEndpoint");
    CheckAddress(check, "analyticsEndpoint", value, c.allowedSchemes);
    // Past this point the value is known to split, which is why `a` is used below without a test.
    if (check.Failed()) return;
    const auto a = SplitAddress(value);
    // allowedSchemes may list other schemes for the other addresses, so passing CheckAddress is
    // not enough for the endpoint.
    if (!IsWebScheme(a->scheme)) {
        check.Fail(line, "\"analyticsEndpoint\" must be an https address");
    } else if (a->scheme == "http" && !IsLoopback(a->host)) {
        // The key travels with every batch: plain http only to this machine.
        check.Fail(line, "\"analyticsEndpoint\" must be https (http only to this machine)");
    }
}

}  // namespace

bool AddressAllowed(std::string_view address, const std::vector<std::string>& allowed) {
    const auto a = SplitAddress(address);
    if (!a) return false;
    // The address's scheme is already lower case; lowering each listed one makes the comparison
    // ignore case on both sides.
    const bool listed = std::any_of(allowed.begin(), allowed.end(), [&](const std::string& s) {
        return LowerText(s) == a->scheme;
    });
    if (!listed) return false;
    // Web addresses need "//" and a host. Other schemes need only something after the colon: when
    // geo is listed, "geo:1,2" passes and "geo:" does not.
    if (IsWebScheme(a->scheme)) return a->hasAuthority && !a->host.empty();
    return !a->rest.empty();
}

DeploymentLoad ParseDeploymentConfig(std::string_view text, std::string_view name) {
    DeploymentLoad result;
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::parse_error& e) {
        // `byte` counts the characters read, the offending one included.
        const size_t at = e.byte > 0 ? e.byte - 1 : 0;
        result.error = std::string(name) + ':' + std::to_string(LineAtOffset(text, at)) + ": " +
                       ParseErrorDescription(e);
        return result;
    }
    if (!doc.is_object()) {
        const size_t first = text.find_first_not_of(" \t\r\n");
        result.error =
            std::string(name) + ':' +
            std::to_string(LineAtOffset(text, first == std::string_view::npos ? 0 : first)) +
            ": the settings must be one JSON object";
        return result;
    }

    // The parsed document keeps one value per key and no positions, so repeats and line numbers
    // have to come from the raw text.
    const std::vector<KeyAt> keys = TopLevelKeys(text);
    Checker check(name, keys);
    DeploymentConfig c;
    std::vector<std::string> seen;
    for (const KeyAt& k : keys) {
        if (std::find(seen.begin(), seen.end(), k.key) != seen.end()) {
            check.Fail(k.line, "repeated key " + Quoted(k.key));
            break;
        }
        seen.push_back(k.key);
        // The key was read from the same text that parsed, so at() finds it.
        const json& v = doc.at(k.key);
        std::string* textField = nullptr;
        if (k.key == "sisterAppPackage") textField = &c.sisterAppPackage;
        if (k.key == "sisterAppStoreUrl") textField = &c.sisterAppStoreUrl;
        if (k.key == "heritageWebUrl") textField = &c.heritageWebUrl;
        if (k.key == "mapsBaseUrl") textField = &c.mapsBaseUrl;
        if (k.key == "analyticsEndpoint") textField = &c.analyticsEndpoint;
        if (k.key == "analyticsKey") textField = &c.analyticsKey;
        // Set for the text settings alone, which share one type check and one copy; the remaining
        // keys have their own rules below.
        if (textField) {
            if (!v.is_string()) {
                check.Fail(k.line, Quoted(k.key) + " must be a text");
                break;
            }
            *textField = v.get<std::string>();
        } else if (k.key == "outboxCap") {
            // Accepts only integers written without sign, fraction or exponent: -1, 5.0 and 1e3
            // are all refused. The type test comes first so that get reads an unsigned value.
            if (!v.is_number_unsigned() || v.get<uint64_t>() < 1 ||
                v.get<uint64_t>() > MaxOutboxCap) {
                check.Fail(k.line, "\"outboxCap\" must be a whole number from 1 to " +
                                       std::to_string(MaxOutboxCap));
                break;
            }
            c.outboxCap = static_cast<size_t>(v.get<uint64_t>());
        } else if (k.key == "allowedSchemes") {
            // The emptiness test is needed because all_of is true for an empty list.
            const bool ok =
                v.is_array() && !v.empty() && std::all_of(v.begin(), v.end(), [](const json& s) {
                    return s.is_string() && ValidScheme(s.get<std::string>());
                });
            if (!ok) {
                check.Fail(k.line, "\"allowedSchemes\" must be a list of one or more schemes");
                break;
            }
            // The list replaces the defaults and does not add to them, so a default address can
            // fail the checks below; LineOf then points at this key.
            c.allowedSchemes.clear();
            for (const json& s : v) c.allowedSchemes.push_back(LowerText(s.get<std::string>()));
        } else {
            check.Fail(k.line, "unknown key " + Quoted(k.key));
            break;
        }
    }

    // These checks wait until every key is read, because allowedSchemes may stand after the
    // addresses it governs. They cover defaults as well as values from the text.
    if (!check.Failed() && !ValidPackage(c.sisterAppPackage))
        check.Fail(check.LineOf("sisterAppPackage"),
                   "\"sisterAppPackage\" must be a package name such as org.example.app");
    if (!check.Failed())
        CheckAddress(check, "sisterAppStoreUrl", c.sisterAppStoreUrl, c.allowedSchemes);
    if (!check.Failed()) CheckAddress(check, "heritageWebUrl", c.heritageWebUrl, c.allowedSchemes);
    if (!check.Failed()) CheckAddress(check, "mapsBaseUrl", c.mapsBaseUrl, c.allowedSchemes);
    if (!check.Failed()) CheckEndpoint(check, c);

    if (check.Failed())
        result.error = check.Error();
    else
        result.config = std::move(c);
    return result;
}

DeploymentLoad LoadDeploymentConfig(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        DeploymentLoad result;
        // With an error_code the existence test cannot throw; if it fails itself, the message is
        // "no such file".
        std::error_code ec;
        result.error = path.string() +
                       (std::filesystem::exists(path, ec) ? ": cannot be read" : ": no such file");
        return result;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseDeploymentConfig(text.str(), path.string());
}

std::string Redacted(std::string_view secret) {
    // Tells whether a secret is set without giving away its text or length.
    return secret.empty() ? "(none)" : "(set, hidden)";
}

std::string AddressForDisplay(std::string_view address) {
    // The query and fragment go first, so a "://" or '@' inside them cannot mislead the search
    // below.
    std::string out(address.substr(0, address.find_first_of("?#")));
    const size_t slashes = out.find("://");
    if (slashes == std::string::npos) return out;
    const size_t start = slashes + 3;
    // Only the part before the first slash is searched for '@', so one in the path is kept.
    const size_t end = std::min(out.find('/', start), out.size());
    const size_t at = out.substr(start, end - start).rfind('@');
    if (at != std::string::npos) out.erase(start, at + 1);
    return out;
}

}  // namespace vesmara
