/*
 * Checks what a desktop computer supplies in a phone's place: a language number worked out from a
 * locale name, the locale read from environment variables, and a clock in local time. Environment
 * variables belong to the whole process, so the fixture clears the three locale ones before its
 * test and restores them afterwards.
 */
#include "hosts/desktop/DesktopPhone.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>
#include <string>

namespace vesmara {
namespace {

TEST(DesktopPhone, LocaleGivesThePhonesLanguageNumber) {
    struct Case {
        const char* locale;
        int32_t language;
    };
    // Language and region must match as whole words, in either case: "jam" is not "ja" and falls
    // to 10, while "zh_TWX" is not "zh_TW" and gets plain Chinese, 6.
    const Case cases[] = {
        {"ja_JP.UTF-8", 22}, {"ja", 22},         {"ko_KR.UTF-8", 23}, {"zh_CN.UTF-8", 6},
        {"zh_SG", 6},        {"zh-Hans-CN", 6},  {"zh_TW.UTF-8", 41}, {"zh_HK.Big5", 41},
        {"zh-Hant", 41},     {"zh_MO@euro", 41}, {"ZH_tw", 41},       {"en_US.UTF-8", 10},
        {"de_DE", 10},       {"C", 10},          {"POSIX", 10},       {"", 10},
        {"jam", 10},         {"zh_TWX", 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhoneLanguageForLocale(c.locale), c.language) << "\"" << c.locale << "\"";
}

class LocaleEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const char* v = getenv(name);
            // nullopt keeps "was unset" apart from "set but empty", so TearDown can restore either
            // state.
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
            unsetenv(name);
        }
    }
    void TearDown() override {
        // Must keep SetUp's order, since saved_ is matched to these names by index.
        const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(names[i], saved_[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
    std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleEnvironment, FirstSetVariableWins) {
    EXPECT_EQ(ComputerLocale(), "");
    // Variables are set from lowest priority to highest, so each new value has to beat those still
    // set.
    setenv("LANG", "ko_KR.UTF-8", 1);
    EXPECT_EQ(ComputerLocale(), "ko_KR.UTF-8");
    setenv("LC_MESSAGES", "", 1);  // set but empty: skipped
    EXPECT_EQ(ComputerLocale(), "ko_KR.UTF-8");
    setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
    EXPECT_EQ(ComputerLocale(), "ja_JP.UTF-8");
    setenv("LC_ALL", "zh_TW.UTF-8", 1);
    EXPECT_EQ(ComputerLocale(), "zh_TW.UTF-8");
}

TEST(DesktopPhone, LocalClockIsNowInLocalTime) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ASSERT_TRUE(localtime_r(&now, &local));
    // Seconds since 1970 of the local wall-clock reading, taken apart from the function.
    std::tm asUtc = local;
    // timegm reads the local fields as if they were UTC: at UTC+9 the result is now + 32400.
    const double expected = static_cast<double>(timegm(&asUtc));
    EXPECT_NEAR(ComputerLocalClock(), expected, 2.0);
}

}  // namespace
}  // namespace vesmara
