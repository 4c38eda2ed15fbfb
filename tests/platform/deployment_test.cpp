/*
 * Checks how a JSON deployment file becomes a DeploymentConfig, and how addresses and keys are
 * vetted and shown. ParseDeploymentConfig takes text plus a name for messages, while
 * LoadDeploymentConfig reads from disk. Both return a DeploymentLoad, whose error is empty on
 * success. On failure the error starts with the file name, followed by a line number when there is
 * text to point at, and the config holds only defaults. Secrets must stay out of error messages
 * and displayed text.
 */
#include "platform/deployment.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The endpoint and key are compared with empty text and not with d, so a build whose defaults
// carried a collector or a key would fail here too.
void ExpectDefaults(const DeploymentConfig& c) {
    const DeploymentConfig d;
    EXPECT_EQ(c.sisterAppPackage, d.sisterAppPackage);
    EXPECT_EQ(c.sisterAppStoreUrl, d.sisterAppStoreUrl);
    EXPECT_EQ(c.heritageWebUrl, d.heritageWebUrl);
    EXPECT_EQ(c.mapsBaseUrl, d.mapsBaseUrl);
    EXPECT_EQ(c.analyticsEndpoint, "");
    EXPECT_EQ(c.analyticsKey, "");
    EXPECT_EQ(c.outboxCap, d.outboxCap);
    EXPECT_EQ(c.allowedSchemes, d.allowedSchemes);
}

TEST(DeploymentConfig, TheDefaultsPassTheirOwnChecks) {
    // An empty object overrides nothing, so this runs the built-in values through the parser and
    // shows that they are accepted.
    const DeploymentLoad load = ParseDeploymentConfig("{}", "deploy.json");
    EXPECT_EQ(load.error, "");
    ExpectDefaults(load.config);
    EXPECT_EQ(load.config.sisterAppPackage, "org.vesmara.ar");
    EXPECT_TRUE(AddressAllowed("vesmaraar://open", load.config.allowedSchemes));
}

TEST(DeploymentConfig, AFileOverridesWhatItNames) {
    const DeploymentLoad load = ParseDeploymentConfig(R"({
        "analyticsEndpoint": "https://collector.example.org/v1/batch",
        "analyticsKey": "abc",
        "outboxCap": 250,
        "allowedSchemes": ["HTTPS", "vesmaraar"],
        "mapsBaseUrl": "https://tiles.example.org/"
    })",
                                                      "deploy.json");
    ASSERT_EQ(load.error, "");
    EXPECT_EQ(load.config.analyticsEndpoint, "https://collector.example.org/v1/batch");
    EXPECT_EQ(load.config.analyticsKey, "abc");
    EXPECT_EQ(load.config.outboxCap, 250u);
    // Schemes are stored in lower case, so "HTTPS" in the file comes back as "https".
    EXPECT_EQ(load.config.allowedSchemes, (std::vector<std::string>{"https", "vesmaraar"}));
    EXPECT_EQ(load.config.mapsBaseUrl, "https://tiles.example.org/");
    // A key that the file leaves out keeps its default next to the overridden ones.
    EXPECT_EQ(load.config.heritageWebUrl, DeploymentConfig{}.heritageWebUrl);
}

TEST(DeploymentConfig, PlainHttpCollectorOnlyOnThisMachine) {
    // Plain http is accepted for the collector just for loopback hosts: the IPv4 address, the name
    // localhost and the bracketed IPv6 form, with or without a port. The refused cases below hold
    // the counterpart with an outside host.
    for (const char* endpoint :
         {"http://127.0.0.1:8080/batch", "http://localhost/batch", "http://[::1]:9/b"}) {
        const DeploymentLoad load = ParseDeploymentConfig(
            std::string(R"({"analyticsEndpoint": ")") + endpoint + "\"}", "deploy.json");
        EXPECT_EQ(load.error, "") << endpoint;
        EXPECT_EQ(load.config.analyticsEndpoint, endpoint);
    }
}

struct Refused {
    const char* what;
    const char* text;
    int line;
    // A fragment of the message, enough to tell the reasons apart without fixing the full wording.
    const char* says;
};

const Refused refusedCases[] = {
    {"syntax", "{\n  \"mapsBaseUrl\": \"https://m.example.org/\",\n  \"heritageWebUrl\" \"x\"\n}",
     3, "syntax error"},
    {"empty file", "", 1, "syntax error"},
    {"unterminated text", "{\n  \"mapsBaseUrl\": \"https://m.example.org/\n}", 2,
     "control character"},
    {"trailing comma", "{\n  \"outboxCap\": 5,\n}\n", 3, "syntax error"},
    {"not an object", "\n\n  [1, 2]", 3, "one JSON object"},
    {"unknown key",
     "{\n  \"mapsBaseUrl\": \"https://m.example.org/\",\n\n  \"analyticKey\": \"x\"\n}", 4,
     "unknown key \"analyticKey\""},
    {"repeated key", "{\"outboxCap\": 5,\n \"outboxCap\": 6}", 2, "repeated key \"outboxCap\""},
    {"text for a number", "{\n\n  \"outboxCap\": \"ten\"\n}", 3, "\"outboxCap\" must be a whole"},
    {"zero cap", "{\n  \"outboxCap\": 0}", 2, "from 1 to"},
    {"negative cap", "{\n  \"outboxCap\": -5}", 2, "from 1 to"},
    {"fractional cap", "{\n  \"outboxCap\": 2.5}", 2, "from 1 to"},
    {"number for a text", "{\n  \"heritageWebUrl\": 42}", 2, "\"heritageWebUrl\" must be a text"},
    {"scheme list with a number", "{\n \"allowedSchemes\": [\"https\", 7]}", 2,
     "list of one or more"},
    {"empty scheme list", "{\n \"allowedSchemes\": []}", 2, "list of one or more"},
    {"ftp address", "{\n  \"mapsBaseUrl\": \"ftp://maps.example.org/\"\n}", 2,
     "the scheme \"ftp\" is not allowed"},
    {"script address", "{\"heritageWebUrl\":\n  \"javascript:alert(1)\"}", 1,
     "the scheme \"javascript\" is not allowed"},
    {"no scheme", "{\n\"sisterAppStoreUrl\": \"apps.example.org/x\"}", 2, "is not an address"},
    {"no host", "{\n\"mapsBaseUrl\": \"https:///tiles\"}", 2, "has no host"},
    {"space in address", "{\n\"mapsBaseUrl\": \"https://maps.example.org/a b\"}", 2,
     "is not an address"},
    {"empty address", "{\n\"heritageWebUrl\": \"\"}", 2, "needs an address"},
    {"password in address", "{\n\"mapsBaseUrl\": \"https://u:pw@maps.example.org/\"}", 2,
     "must not carry a user name or password"},
    {"defaults outside narrowed schemes", "{\n\n \"allowedSchemes\": [\"vesmaraar\"]}", 3,
     "the scheme \"https\" is not allowed"},
    {"plain http collector elsewhere",
     "{\n \"analyticsEndpoint\": \"http://collector.example.org/\"}", 2, "must be https"},
    {"app scheme collector", "{\n \"analyticsEndpoint\": \"vesmaraar://collect\"}", 2,
     "must be an https address"},
    {"bad package", "{\n \"sisterAppPackage\": \"org..ar\"}", 2, "package name"},
    {"one-piece package", "{\n \"sisterAppPackage\": \"vesmara\"}", 2, "package name"},
};

TEST(DeploymentConfig, RefusedFilesNameTheLineAndKeepTheDefaults) {
    for (const Refused& c : refusedCases) {
        const DeploymentLoad load = ParseDeploymentConfig(c.text, "deploy.json");
        // The full prefix with both colons is matched, so a wrong line such as 12 cannot pass for
        // 1.
        EXPECT_THAT(load.error, StartsWith("deploy.json:" + std::to_string(c.line) + ": "))
            << c.what;
        EXPECT_THAT(load.error, HasSubstr(c.says)) << c.what;
        // Nothing from a refused file may stick, even when good values came before the bad one, as
        // in the "unknown key" row with its valid maps address.
        ExpectDefaults(load.config);
    }
}

TEST(DeploymentConfig, ErrorsNeverShowTheKey) {
    // Each text fails at a different stage, with the key's value before or at the mistake, where a
    // message that quotes nearby input would reveal it.
    const char* texts[] = {
        "{\n  \"analyticsKey\": \"TOPSECRET-42\n}",                   // unterminated
        "{\n  \"analyticsKey\": \"TOPSECRET-42\" \"x\": 1}",          // missing comma
        "{\"analyticsKey\": \"TOPSECRET-42\", \"outboxCap\": true}",  // a later bad value
        "{\"analyticKey\": \"TOPSECRET-42\"}",                        // misspelt key
        "{\"analyticsKey\": [\"TOPSECRET-42\"]}",                     // wrong type
    };
    for (const char* text : texts) {
        const DeploymentLoad load = ParseDeploymentConfig(text, "deploy.json");
        EXPECT_THAT(load.error, StartsWith("deploy.json:")) << text;
        EXPECT_THAT(load.error, Not(HasSubstr("TOPSECRET"))) << text;
        // A key that was read before the failure must not survive in the returned config either.
        EXPECT_EQ(load.config.analyticsKey, "");
    }
}

TEST(DeploymentConfig, LoadingAFileNamesIt) {
    // The process id in the name keeps test runs that go on at the same time from using one
    // another's file.
    const fs::path path =
        fs::temp_directory_path() / ("vesmara-deploy-" + std::to_string(getpid()) + ".json");
    {
        // The stream lives in its own block so that it is closed, and its text written out, before
        // the file is loaded.
        std::ofstream out(path);
        out << "{\n  \"analyticsKey\": \"k\",\n  \"mapsBaseUrl\": "
               "\"gopher://old.example.org/\"\n}\n";
    }
    DeploymentLoad load = LoadDeploymentConfig(path);
    // The gopher address stands on the third line written, and the message starts with the full
    // path instead of a short name.
    EXPECT_THAT(load.error, StartsWith(path.string() + ":3: "));
    ExpectDefaults(load.config);

    {
        std::ofstream out(path);
        // Opening the stream again empties the file first, so nothing of the refused text remains.
        out << "{\"analyticsKey\": \"k\"}";
    }
    load = LoadDeploymentConfig(path);
    EXPECT_EQ(load.error, "");
    EXPECT_EQ(load.config.analyticsKey, "k");

    fs::remove(path);
    load = LoadDeploymentConfig(path);
    // With no text there is no line to name, so the path is followed directly by the reason.
    EXPECT_EQ(load.error, path.string() + ": no such file");
    ExpectDefaults(load.config);
}

TEST(DeploymentConfig, AddressChecks) {
    const std::vector<std::string> web{"https", "http", "vesmaraar"};
    struct Case {
        const char* address;
        // An address needs a listed scheme in either case, then "//" and something after it. So
        // "https:apps.example.org" and "vesmaraar:" fail for their form, "file:" and "intent:" for
        // their scheme, and a trailing newline spoils an otherwise good address.
        bool allowed;
    } cases[] = {
        {"https://apps.example.org/store", true},
        {"HTTPS://apps.example.org/", true},
        {"http://apps.example.org", true},
        {"vesmaraar://open?site=1", true},
        {"vesmaraar:", false},
        {"intent://scan/#Intent;scheme=zxing;end", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https:apps.example.org", false},
        {"https://apps.example.org/\n", false},
        {"", false},
        {"://x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(AddressAllowed(c.address, web), c.allowed) << c.address;
}

TEST(DeploymentConfig, DisplayHidesSecrets) {
    EXPECT_EQ(Redacted(""), "(none)");
    EXPECT_THAT(Redacted("abc123"), Not(HasSubstr("abc")));
    EXPECT_EQ(Redacted("a"), Redacted("a-much-longer-secret")) << "the length is not shown";
    // The user part, query and fragment are dropped because each can carry a secret. The port and
    // path stay, as they help to recognise the address.
    EXPECT_EQ(AddressForDisplay("https://u:pw@collector.example.org:8443/v1?key=s#f"),
              "https://collector.example.org:8443/v1");
    // An "@" after the first slash belongs to the path. Taking it for the end of a user part would
    // cut the host away.
    EXPECT_EQ(AddressForDisplay("https://collector.example.org/a@b"),
              "https://collector.example.org/a@b");
}

}  // namespace
}  // namespace vesmara
