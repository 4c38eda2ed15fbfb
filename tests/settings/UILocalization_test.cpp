// UILocalization: labels and pictures of a screen take their content from the text table on
// start; missing keys and images keep what the screen data gave.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/platform_types.h"
#include "platform/ui.h"
#include "settings/TextManager.h"
#include "settings/UILocalization.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Makes the parent folders first, so a nested resource such as Images/Help/Help1_ja.png can be
// written at once. Binary mode keeps the tables' tabs and line ends as given.
void WriteFile(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One object per situation; every label and picture starts with designed content.
constexpr std::string_view kScreen = R"({
  "objects": [
    {"name": "Title", "components": [
      {"type": "Label", "text": "designed"},
      {"type": "UILocalization", "key": "Title"}]},
    {"name": "KeyFirst", "components": [
      {"type": "UILocalization", "key": "Lines"},
      {"type": "Label", "text": "designed"}]},
    {"name": "MissingKey", "components": [
      {"type": "Label", "text": "designed"},
      {"type": "UILocalization", "key": "NotInTheTable"}]},
    {"name": "Picture", "components": [
      {"type": "Image", "sprite": "Images/Designed"},
      {"type": "UILocalization", "key": "Picture"}]},
    {"name": "PictureMissingKey", "components": [
      {"type": "Image", "sprite": "Images/Designed"},
      {"type": "UILocalization", "key": "NotInTheTable"}]},
    {"name": "PictureWithoutImage", "components": [
      {"type": "Image", "sprite": "Images/Designed"},
      {"type": "UILocalization", "key": "NoSuchPicture"}]},
    {"name": "LabelAndPicture", "components": [
      {"type": "Image", "sprite": "Images/Designed"},
      {"type": "Label", "text": "designed"},
      {"type": "UILocalization", "key": "Picture"}]}
  ]
})";

class UILocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ui-localization-test-XXXXXX").string();
        // mkdtemp replaces the six X's in the string's own buffer, so the pattern must be a
        // mutable string and is a usable path only after the call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The literal \\n writes a backslash and an n to the file; the tests expect the table to
        // turn the pair into a line break, so "Lines" reads as two lines. NoSuchPicture names a
        // picture that has no file under the root.
        WriteFile(root_ / "Text" / "Japanese.txt",
                  "Title\tja title\n"
                  "Lines\tone\\ntwo\n"
                  "Picture\tImages/Help/Help1_ja\n"
                  "NoSuchPicture\tImages/Nowhere\n");
        // English has no "Lines", which lets a test see a label fall back to its designed text
        // after the language changes.
        WriteFile(root_ / "Text" / "English.txt",
                  "Title\ten title\n"
                  "Picture\tImages/Help/Help1_en\n");
        // Three letters are no real picture, but the tests compare sprite paths and not pixels, so
        // the files only have to exist.
        WriteFile(root_ / "Images" / "Help" / "Help1_ja.png", "png");
        WriteFile(root_ / "Images" / "Help" / "Help1_en.png", "png");
        WriteFile(root_ / "Scenes" / "Localized.json", kScreen);

        RegisterPlatformTypes(registry_);
        registry_.RegisterStatic("TextManager", DescribeTextManager);
        registry_.Register<UILocalization>("UILocalization");
        resources_ = std::make_unique<ResourceStore>(root_);
        prefs_ = std::make_unique<PreferenceFile>(root_ / "prefs.xml");
        engine_ = std::make_unique<Engine>(registry_, *resources_, *prefs_);
        // The line arrives as a view, so the listener stores an owned copy for checks made after
        // the call.
        engine_->GetLog().AddListener(
            [this](LogLevel, std::string_view line) { log_.emplace_back(line); });
    }
    // Ends the engine before its folder goes and while log_ still exists: log_ is declared after
    // engine_ and would otherwise be destroyed first. The error_code form of remove_all does not
    // throw.
    void TearDown() override {
        engine_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    // The one frame after the launch runs the start steps, so the localized contents can be
    // checked on return.
    void Launch() {
        ASSERT_TRUE(engine_->Launch("Localized")) << ::testing::PrintToString(log_);
        engine_->Step();
    }
    // Gives a marker text instead of following a null pointer, so a wrong object name shows up as
    // a readable failed comparison.
    std::string LabelText(std::string_view object) const {
        SceneObject* o = engine_->Find(object);
        Label* label = o ? o->GetComponent<Label>() : nullptr;
        return label ? label->text : "<no label>";
    }
    std::string Sprite(std::string_view object) const {
        SceneObject* o = engine_->Find(object);
        Image* image = o ? o->GetComponent<Image>() : nullptr;
        return image ? image->sprite : "<no image>";
    }
    // Null when the object or the component is absent; callers assert on it before use.
    UILocalization* Localization(std::string_view object) const {
        SceneObject* o = engine_->Find(object);
        return o ? o->GetComponent<UILocalization>() : nullptr;
    }

    fs::path root_;
    Registry registry_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<PreferenceFile> prefs_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> log_;
};

TEST_F(UILocalizationTest, StartFillsLabelsAndPicturesFromTheTable) {
    Launch();  // no Init: the first lookup loads Japanese
    struct Case {
        const char* object;
        const char* label;   // expected text, or null for an object without a label
        const char* sprite;  // expected picture, or null for an object without an image
        const char* value;
    };
    // The value tells two kinds of failure apart: it is empty for a key that is not in the table,
    // but holds "Images/Nowhere" for a key that was found and whose picture was not. The designed
    // content stays in both.
    const Case cases[] = {
        {"Title", "ja title", nullptr, "ja title"},
        {"KeyFirst", "one\ntwo", nullptr, "one\ntwo"},
        {"MissingKey", "designed", nullptr, ""},
        {"Picture", nullptr, "Images/Help/Help1_ja", "Images/Help/Help1_ja"},
        {"PictureMissingKey", nullptr, "Images/Designed", ""},
        {"PictureWithoutImage", nullptr, "Images/Designed", "Images/Nowhere"},
        // A label takes the value; the picture beside it stays as designed.
        {"LabelAndPicture", "Images/Help/Help1_ja", "Images/Designed", "Images/Help/Help1_ja"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        if (c.label) {
            EXPECT_EQ(LabelText(c.object), c.label);
        }
        if (c.sprite) {
            EXPECT_EQ(Sprite(c.object), c.sprite);
        }
        UILocalization* loc = Localization(c.object);
        ASSERT_NE(loc, nullptr);
        EXPECT_EQ(loc->value, c.value);
    }
    // ElementsAre compares the whole log, so the two objects with missing keys must stay silent;
    // only the missing picture gives a line.
    EXPECT_THAT(log_, ElementsAre("UILocalization PictureWithoutImage: no image "
                                  "\"Images/Nowhere\" for key \"NoSuchPicture\"; picture kept"));
}

TEST_F(UILocalizationTest, ShownTextsKeepTheirContentUntilTheScreenOpensAgain) {
    Launch();
    // Switches the table to English, as the texts after the reload show. The two frames that
    // follow would expose a component that looks its text up again.
    TextManager::Init(10);
    engine_->Step();
    engine_->Step();
    EXPECT_EQ(LabelText("Title"), "ja title") << "looked up once, on start";
    EXPECT_EQ(Sprite("Picture"), "Images/Help/Help1_ja");

    // Replace builds the screen anew from its data, so KeyFirst starts as "designed" again and
    // does not keep the Japanese lines.
    engine_->LoadScreen("Localized", LoadMode::Replace);
    engine_->Step();  // loads the screen at its end
    engine_->Step();  // start steps
    EXPECT_EQ(LabelText("Title"), "en title");
    EXPECT_EQ(Sprite("Picture"), "Images/Help/Help1_en");
    EXPECT_EQ(LabelText("KeyFirst"), "designed") << "English has no \"Lines\"";
}

TEST_F(UILocalizationTest, ScriptsReachTheFieldsAndTranslation) {
    Launch();
    const TypeInfo* type = registry_.Find("UILocalization");
    ASSERT_NE(type, nullptr);
    UILocalization* loc = Localization("MissingKey");
    ASSERT_NE(loc, nullptr);

    const FieldAccess* key = type->FindField("key");
    ASSERT_NE(key, nullptr);
    std::string error;
    const std::vector<std::string> newKey{"Title"};
    ASSERT_TRUE(key->assign(loc, newKey, error)) << error;

    const OperationInfo* translation = type->FindOperation("translation");
    ASSERT_NE(translation, nullptr);
    ScriptArgs none{std::span<const std::string>()};
    // No Step runs between this call and the label check, so the label has to change within the
    // call itself.
    EXPECT_EQ(translation->call(loc, none), "");
    EXPECT_EQ(LabelText("MissingKey"), "ja title");

    const FieldAccess* value = type->FindField("value");
    ASSERT_NE(value, nullptr);
    // The text "ja title" is compared as a list of two words, the form in which scripts pass
    // values.
    EXPECT_TRUE(value->matches(loc, std::vector<std::string>{"ja", "title"}));
}

}  // namespace
}  // namespace vesmara
