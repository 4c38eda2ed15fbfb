// The help screen over the bundled screen: which holders get the pictures that the current
// language's text names, and what happens when some of them, or the first, are missing or are
// not images.
#include "shell/HelpScene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../vr/GuideRun.h"
#include "render/PngImage.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using testing_vr::GuideRun;
using testing_vr::Screen;

class HelpPictures : public GuideRun {
protected:
    // A 2 x 2 picture at the resource path `resource`.
    void Picture(const std::string& resource) {
        const fs::path file = root_ / (resource + ".png");
        fs::create_directories(file.parent_path());
        RgbaImage image;
        image.width = image.height = 2;
        image.pixels.assign(16, 200);
        std::string error;
        ASSERT_TRUE(WritePng(file.string(), image, false, error)) << error;
    }
    void File(const std::string& name, std::string_view bytes) {
        const fs::path file = root_ / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    // The English table with HelpScene_Content set to `value` (nullptr: without the key).
    void HelpContent(const char* value) {
        std::ifstream in(root_ / "Text/English.txt");
        std::string text, line;
        while (std::getline(in, line))
            if (!line.starts_with("HelpScene_Content\t")) text += line + "\n";
        if (value) text += std::string("HelpScene_Content\t") + value + "\n";
        std::ofstream(root_ / "Text/English.txt") << text;
    }
    std::vector<std::string> Sprites() {
        std::vector<std::string> out;
        for (std::string_view path : HelpScene::kHolders) {
            SceneObject* o = E().Find("Canvas/Panel/" + std::string(path));
            out.push_back(o && o->GetComponent<Image>() ? o->GetComponent<Image>()->sprite
                                                        : "(no holder)");
        }
        return out;
    }
    size_t Warnings() const {
        size_t n = 0;
        for (const std::string& l : log_) n += l.starts_with("HelpScene:");
        return n;
    }
};

TEST_F(HelpPictures, MissingOrNonImagePicturesKeepTheirHoldersWithoutAMessage) {
    Picture("Images/T/Help");
    Picture("Images/T/Help-2");
    Picture("Images/T/Help-3");
    File("Images/T/Help-4.txt", "not a picture");                // a resource, but text
    File("Images/T/Help-5.png", "GIF89a and no PNG inside it");  // named as one, but is not
    HelpContent("Images/T/Help");
    Start();
    Open("HelpScene");
    EXPECT_THAT(Sprites(), ::testing::ElementsAre("Images/T/Help", "Images/T/Help-2",
                                                  "Images/T/Help-3", "", ""));
    EXPECT_EQ(Warnings(), 0u);
}

TEST_F(HelpPictures, AMissingFirstPictureIsLoggedAndTheOthersStillShow) {
    struct Case {
        const char* content;  // nullptr: no such key
        std::vector<std::string> sprites;
    };
    Picture("Images/T/Help-2");
    Picture("Images/T/Help-5");
    const Case cases[] = {
        {"Images/T/Help", {"", "Images/T/Help-2", "", "", "Images/T/Help-5"}},
        {"", {"", "", "", "", ""}},
        {nullptr, {"", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "no key");
        HelpContent(c.content);
        Start();
        log_.clear();
        Open("HelpScene");
        EXPECT_EQ(Sprites(), c.sprites);
        EXPECT_EQ(Warnings(), 1u);
        EXPECT_EQ(E().ActiveScreenName(), Screen("HelpScene"));
    }
}

TEST_F(HelpPictures, BundledPagesFillEveryHolderInEachLanguage) {
    // The bundled screen and texts with the bundled pictures.
    fs::copy(fs::path(VESMARA_SOURCE_ASSETS) / "Images", root_ / "Images",
             fs::copy_options::recursive);
    const std::pair<LanguageId, const char*> cases[] = {
        {22, "ja"}, {10, "en"}, {23, "ko"}, {6, "zh"}, {41, "zht"}};
    for (const auto& [lang, suffix] : cases) {
        SCOPED_TRACE(suffix);
        Start();
        TextManager::Init(lang);
        log_.clear();
        Open("HelpScene");
        const std::string b = std::string("Images/Help/Help1_") + suffix;
        EXPECT_THAT(Sprites(), ::testing::ElementsAre(b, b + "-2", b + "-3", b + "-4", b + "-5"));
        EXPECT_EQ(Warnings(), 0u);
    }
}

}  // namespace
}  // namespace vesmara
