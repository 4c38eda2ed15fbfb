// StringUtils: small text conversions.
#pragma once

#include <string>
#include <string_view>

namespace vesmara {

class StaticBinding;

class StringUtils {
public:
    StringUtils() = delete;

    // "scene_stack_depth" -> "SceneStackDepth": split at each underscore, the first character
    // of each piece in upper case (ASCII letters; other characters stay), joined. An empty
    // piece stays empty ("a__b" -> "AB").
    static std::string SnakeToPascal(std::string_view value);
};

void DescribeStringUtils(StaticBinding& b);

}  // namespace vesmara
