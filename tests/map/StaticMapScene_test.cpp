// The offline map screen: the picture named by the current language's text, and the layout's
// own picture whenever that text names no image.
#include "map/StaticMapScene.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../vr/GuideRun.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using testing_vr::GuideRun;

class StaticMap : public GuideRun {
protected:
    void File(const std::string& name, std::string_view bytes) {
        const fs::path file = root_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // The Korean table with the picture's key set to `value` (nullptr: without the key).
    void MapText(const char* value) {
        std::ifstream in(root_ / "Text/Korean.txt");
        std::string text, line;
        while (std::getline(in, line))
            if (!line.starts_with("PageTitle_StaticMapScene_Image\t")) text += line + "\n";
        if (value) text += std::string("PageTitle_StaticMapScene_Image\t") + value + "\n";
        std::ofstream(root_ / "Text/Korean.txt") << text;
    }
    std::string Shown() { return E().Find("MapImage")->GetComponent<Image>()->sprite; }
};

TEST_F(StaticMap, ThePictureNamedByTheTextOrElseTheLayoutsOwn) {
    const std::string designed = "Images/Title/StaticMap_en";  // the layout's picture
    // the first bytes of a PNG file are all the screen looks at
    File("Images/T/Map.png", std::string("\x89PNG\r\n\x1a\n", 8) + "rest");
    File("Images/T/Notes.txt", "a text resource");
    File("Images/T/Fake.png", "no picture");
    struct Case {
        const char* value;
        std::string shown;
    };
    const Case cases[] = {
        {"Images/T/Map", "Images/T/Map"},
        {"Images/T/Nothing", designed},
        {"Images/T/Notes", designed},
        {"Images/T/Fake", designed},
        {"../../etc/passwd", designed},
        {"", designed},
        {nullptr, designed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "no key");
        MapText(c.value);
        Start();
        TextManager::Init(23);
        log_.clear();
        Open("StaticMapScene");
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_TRUE(log_.empty()) << log_.front();
    }
}

}  // namespace
}  // namespace vesmara
