// CaptureButton: the file name from the phone's clock, the overlay form from how the phone is
// held, what the picture is drawn with, the order of log lines, the write, the scan a second
// later, and what every failing step leaves behind.
#include "capture/CaptureButton.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/capture.h"
#include "platform/engine.h"
#include "platform/ui.h"
#include "shell/GuideTypes.h"

namespace vesmara {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Seconds since 1970 with no zone offset: 18109 whole days and 50709 seconds, which is 14 h 5 min
// 9 s.
constexpr double kAugustFirst = 1564668309.0;  // 2019-08-01 14:05:09

// A screen canvas holding the capture button and a label, the shutter sound, and the notice
// canvas with both forms hidden. `notice` false leaves the notice canvas out; `onlyLandscape`
// leaves out its portrait form.
std::string ScreenJson(bool notice, bool onlyLandscape) {
    // The ids tie the parts together: the click targets "capture", the button's own object, and
    // "se" names the child "shutter" with the sound. This piece leaves the outer objects array
    // open, so that the notice canvas can follow as a second root object and stay visible while
    // "Canvas" is switched off.
    std::string s = R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "CaptureButton", "id": "capture", "components": [
          {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0],
           "sizeDelta": [200, 200]},
          {"type": "Image"},
          {"type": "Button", "onClick": [{"target": "capture", "handler": "OnCaptureButton"}]},
          {"type": "CaptureButton", "se": "shutter"}],
         "children": [{"name": "Shutter", "id": "shutter",
                       "components": [{"type": "AudioSource", "clip": "Sounds/Shutter"}]}]},
        {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Label", "text": "T"}]}
      ]})";
    if (notice) {
        s +=
            R"(, {"name": "CopyRightCanvas", "components": [{"type": "Canvas", "sortingOrder": 90}],
                   "children": [
          {"name": "CopyrightImg", "active": false, "components": [{"type": "RectTransform"},
                                                                   {"type": "Image"}]})";
        // The leading comma belongs to the optional part, so the children array stays valid JSON
        // with one form or two.
        if (!onlyLandscape)
            s += R"(, {"name": "CopyrightImg2", "active": false,
                       "components": [{"type": "RectTransform"}, {"type": "Image"}]})";
        s += "]}";
    }
    // Closes the objects array and the document, with or without the notice.
    return s + "]}";
}

// What the interface and the notice looked like when the picture was drawn.
struct Drawn {
    std::string path;
    bool interfaceShown = false;
    bool landscapeNotice = false;
    bool portraitNotice = false;
};

// Runs the capture screen in a real engine but replaces the drawing by a writer that notes what
// was visible. A test sets cameraFolder_ and any fault, calls Launch, presses, and reads the
// collected vectors. These vectors keep growing until a test clears them, even across several
// launches.
class CaptureTest : public ::testing::Test {
protected:
    CaptureTest() {
        std::string pattern = (fs::temp_directory_path() / "vesmara-capture-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        root_ = pattern;
        RegisterGuideTypes(registry_);
        // The writer runs while the picture is being taken, the only moment at which the hidden
        // interface and the shown notice can be observed together with the path.
        HostSetScreenWriter([this](Engine& e, const std::string& path, std::string& error) {
            Drawn d;
            d.path = path;
            SceneObject* canvas = e.Find("Canvas");
            // The interface is hidden by disabling the Canvas component while its object remains
            // findable, so the component has to be asked.
            d.interfaceShown = canvas && canvas->GetComponent<Canvas>()->Enabled();
            // The forms are inactive objects until shown, and Find gives null for those, so a
            // non-null result means visible.
            d.landscapeNotice = e.Find("CopyRightCanvas/CopyrightImg") != nullptr;
            d.portraitNotice = e.Find("CopyRightCanvas/CopyrightImg2") != nullptr;
            drawn_.push_back(d);
            // The attempt is recorded before this point, so drawn_ also counts drawings that fail.
            // The comma expression sets the message and returns false.
            if (writerFails_) return error = "the drawing failed", false;
            std::ofstream(path) << "png";
            return true;
        });
    }
    ~CaptureTest() override {
        // The engine goes first because its log listener writes to lines_ and errors_, which are
        // declared after engine_ and would otherwise be destroyed before it.
        engine_.reset();
        // The writer is set outside the engine and holds a pointer to this fixture, so it must not
        // outlive it.
        HostSetScreenWriter({});
        std::error_code ec;
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        fs::remove_all(root_, ec);
    }

    void Launch(bool notice = true, bool onlyLandscape = false) {
        fs::create_directories(root_ / "assets" / "Scenes");
        std::ofstream(root_ / "assets" / "Scenes" / "Shot.json")
            << ScreenJson(notice, onlyLandscape);
        resources_ = std::make_unique<ResourceStore>(root_ / "assets");
        engine_ = std::make_unique<Engine>(registry_, *resources_, prefs_);
        // Added before the screen loads, so that the exception below can quote the last load
        // error.
        engine_->GetLog().AddListener([this](LogLevel level, std::string_view line) {
            lines_.emplace_back(line);
            if (level == LogLevel::Error) errors_.emplace_back(line);
        });
        // The folder is handed over once per launch; changing cameraFolder_ afterwards has no
        // effect on the running engine.
        engine_->Phone().HostSetCameraFolder(cameraFolder_.string());
        engine_->HostSetLocalClock(kAugustFirst);
        if (!engine_->Launch("Shot"))
            throw std::runtime_error("the screen does not load: " +
                                     (errors_.empty() ? "" : errors_.back()));
        // One frame passes before the test goes on, so a press meets a screen that is already
        // running.
        engine_->Step();
        Drain();
    }

    // Presses the capture button in the next frame's input phase and runs that frame.
    void Press() {
        engine_->QueueInput(
            [](Engine& e) { e.Find("Canvas/CaptureButton")->GetComponent<Button>()->Press(); });
        Frames(1);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine_->Step();
        Drain();
    }
    void Drain() {
        // Draining empties the engine's queue, so each event is collected once; kinds not named
        // here are dropped.
        for (const OutputEvent& e : engine_->Out().Drain()) {
            if (e.kind == "capture") captures_.push_back(e.data.value("path", ""));
            if (e.kind == "scan") scans_.push_back(e.data.value("path", ""));
            if (e.kind == "sound") sounds_.push_back(e.data.value("name", ""));
        }
    }

    bool InterfaceShown() { return engine_->Find("Canvas")->GetComponent<Canvas>()->Enabled(); }
    // True only for an active object, since Find skips inactive ones.
    bool Shown(std::string_view path) { return engine_->Find(path) != nullptr; }

    fs::path root_;
    fs::path cameraFolder_ = fs::path("/nonexistent");
    Registry registry_;
    MemoryPreferences prefs_;
    std::unique_ptr<ResourceStore> resources_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::string> lines_, errors_, captures_, scans_, sounds_;
    std::vector<Drawn> drawn_;
    bool writerFails_ = false;
};

TEST(CaptureFileName, LocalTimeToTheSecondWithTheSuffix) {
    struct Case {
        double clock;
        const char* name;
    };
    // Times round down and not toward zero, so -0.5 falls in the last second of 1969. Values that
    // are not finite give the same name as 0.
    const Case cases[] = {
        {kAugustFirst, "2019-08-01_14-05-09_vesmara.png"},
        {kAugustFirst + 0.999, "2019-08-01_14-05-09_vesmara.png"},  // fractions are dropped
        {0.0, "1970-01-01_00-00-00_vesmara.png"},
        {951868799.0, "2000-02-29_23-59-59_vesmara.png"},  // a leap day, last second
        {1774173600.0, "2026-03-22_10-00-00_vesmara.png"},
        {-1.0, "1969-12-31_23-59-59_vesmara.png"},
        {-0.5, "1969-12-31_23-59-59_vesmara.png"},
        {std::nan(""), "1970-01-01_00-00-00_vesmara.png"},
        {INFINITY, "1970-01-01_00-00-00_vesmara.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(CaptureButton::FileNameFor(c.clock), c.name) << c.clock;
}

TEST_F(CaptureTest, TheOverlayFormFollowsTheDeviceAndAnUnknownOneTheScreenShape) {
    cameraFolder_ = root_ / "DCIM" / "Camera";
    struct Case {
        DeviceOrientation device;
        int width, height;
        DeviceOrientation reported;
        bool portraitForm;
    };
    // Known orientations come with a screen of mostly the opposite shape, which shows that the
    // shape is ignored for them. Only Portrait takes the portrait form; upside down and flat use
    // the landscape one. For Unknown the height must exceed the width to count as portrait, so the
    // square screen is landscape.
    const Case cases[] = {
        {DeviceOrientation::Portrait, 2280, 1080, DeviceOrientation::Portrait, true},
        {DeviceOrientation::PortraitUpsideDown, 1080, 2280, DeviceOrientation::PortraitUpsideDown,
         false},
        {DeviceOrientation::LandscapeLeft, 1080, 2280, DeviceOrientation::LandscapeLeft, false},
        {DeviceOrientation::LandscapeRight, 1080, 2280, DeviceOrientation::LandscapeRight, false},
        {DeviceOrientation::FaceUp, 1080, 2280, DeviceOrientation::FaceUp, false},
        {DeviceOrientation::FaceDown, 1080, 2280, DeviceOrientation::FaceDown, false},
        {DeviceOrientation::Unknown, 1080, 2280, DeviceOrientation::Portrait, true},
        {DeviceOrientation::Unknown, 2280, 1080, DeviceOrientation::LandscapeLeft, false},
        {DeviceOrientation::Unknown, 1080, 1080, DeviceOrientation::LandscapeLeft, false},
    };
    for (const Case& c : cases) {
        // Each case gets a new engine, so both forms start hidden again. Size and orientation
        // belong to that engine and must be set after this call.
        Launch();
        engine_->GetDisplay().HostSetSize(c.width, c.height);
        engine_->GetDisplay().HostSetDevice(c.device);
        auto* button = engine_->Find("Canvas/CaptureButton")->GetComponent<CaptureButton>();
        EXPECT_EQ(button->getOrientation(), c.reported) << static_cast<int>(c.device);
        Press();
        EXPECT_EQ(Shown("CopyRightCanvas/CopyrightImg2"), c.portraitForm)
            << static_cast<int>(c.device);
        EXPECT_EQ(Shown("CopyRightCanvas/CopyrightImg"), !c.portraitForm)
            << static_cast<int>(c.device);
        // The records of earlier cases are still in the vector, so the last one is the one to
        // check, and it must exist before back() is called.
        ASSERT_FALSE(drawn_.empty());
        EXPECT_EQ(drawn_.back().portraitNotice, c.portraitForm);
        EXPECT_EQ(drawn_.back().landscapeNotice, !c.portraitForm);
    }
}

TEST_F(CaptureTest, APressDrawsWithoutTheInterfaceAndScansTheFileASecondLater) {
    cameraFolder_ = root_ / "DCIM" / "Camera";
    // The folder is made beforehand; otherwise the log would hold a further line about creating
    // it, and the exact list below would not match.
    fs::create_directories(cameraFolder_);
    Launch();
    engine_->GetDisplay().HostSetDevice(DeviceOrientation::Portrait);
    // Drops the lines logged during the launch, so that only those of the press remain.
    lines_.clear();
    Press();
    const std::string path = (cameraFolder_ / "2019-08-01_14-05-09_vesmara.png").string();
    EXPECT_THAT(lines_, ElementsAre("OnCaptureButton", "fileName:2019-08-01_14-05-09_vesmara.png"));
    EXPECT_THAT(sounds_, ElementsAre("Shutter"));
    // The frame of the press is drawn with the interface off and the notice on.
    ASSERT_EQ(drawn_.size(), 1u);
    EXPECT_EQ(drawn_[0].path, path);
    EXPECT_FALSE(drawn_[0].interfaceShown);
    EXPECT_TRUE(drawn_[0].portraitNotice);
    EXPECT_FALSE(drawn_[0].landscapeNotice);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_THAT(captures_, ElementsAre(path));
    // The picture is already written in this frame, but its scan waits together with the return of
    // the interface.
    EXPECT_THAT(scans_, IsEmpty());
    // Hidden until a second has passed; then back, the notice gone, and the file scanned.
    Frames(58);
    EXPECT_FALSE(InterfaceShown());
    EXPECT_TRUE(Shown("CopyRightCanvas/CopyrightImg2"));
    EXPECT_THAT(scans_, IsEmpty());
    // Counting the frame of the press, 59 frames have run so far. Two more make 61, so the return
    // and the scan must fall in the 60th or 61st.
    Frames(2);
    EXPECT_TRUE(InterfaceShown());
    EXPECT_FALSE(Shown("CopyRightCanvas/CopyrightImg2"));
    EXPECT_FALSE(Shown("CopyRightCanvas/CopyrightImg"));
    EXPECT_THAT(scans_, ElementsAre(path));
    EXPECT_THAT(errors_, IsEmpty());
    // The next capture, a second later by the clock, gets its own name.
    Press();
    ASSERT_EQ(drawn_.size(), 2u);
    // The test does not set the clock again; the step from 09 to 10 comes from the frames run
    // since the launch.
    EXPECT_EQ(drawn_[1].path, (cameraFolder_ / "2019-08-01_14-05-10_vesmara.png").string());
}

TEST_F(CaptureTest, AMissingFolderIsCreatedWithOneLineAndAnExistingOneIsLeftAlone) {
    // The "storage" level does not exist either, so several nested folders have to be created,
    // still with a single log line.
    cameraFolder_ = root_ / "storage" / "DCIM" / "Camera";
    Launch();
    Press();
    EXPECT_TRUE(fs::is_directory(cameraFolder_));
    EXPECT_EQ(std::count(lines_.begin(), lines_.end(), "フォルダなしで作成"), 1);
    EXPECT_EQ(captures_.size(), 1u);
    // Lets the first capture run its full second, so that the second press starts from the normal
    // screen.
    Frames(61);
    lines_.clear();
    Press();
    EXPECT_EQ(std::count(lines_.begin(), lines_.end(), "フォルダなしで作成"), 0);
    // This vector was not cleared, so 2 is the total of both presses.
    EXPECT_EQ(captures_.size(), 2u);
}

TEST_F(CaptureTest, AFailingStepPutsEverythingBackAtOnceAndScansNothing) {
    enum class Fault { FolderBlocked, NoFolder, DrawingFails, NoWriter };
    struct Case {
        const char* what;
        Fault fault;
        // Whether the writer is reached at all: the folder faults stop the capture earlier, and
        // without a writer there is nothing to call.
        bool drawn;
        const char* reason;  // part of the one error line
    };
    const std::vector<Case> cases = {
        {"folder cannot be made", Fault::FolderBlocked, false, "cannot create"},
        {"no camera folder", Fault::NoFolder, false, "no camera folder"},
        {"drawing fails", Fault::DrawingFails, true, "the drawing failed"},
        {"no writer", Fault::NoWriter, false, "cannot draw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The vectors belong to the fixture and survive the new launch, so the counts of the
        // previous case have to go.
        drawn_.clear(), errors_.clear(), captures_.clear(), scans_.clear();
        cameraFolder_ = root_ / "DCIM" / "Camera";
        writerFails_ = c.fault == Fault::DrawingFails;
        if (c.fault == Fault::FolderBlocked) {
            fs::create_directories(root_ / "full");
            // A regular file named DCIM stands in the path, so the folder DCIM/Camera cannot be
            // created below it.
            std::ofstream(root_ / "full" / "DCIM") << "a file where the folder should be";
            cameraFolder_ = root_ / "full" / "DCIM" / "Camera";
        }
        if (c.fault == Fault::NoFolder) cameraFolder_ = "";
        // This takes away the fixture's own writer and no later step puts it back, so the case has
        // to stay last in the list.
        if (c.fault == Fault::NoWriter) HostSetScreenWriter({});
        Launch();
        Press();
        // These checks come after the single frame of the press: on failure the screen returns at
        // once instead of after a second.
        EXPECT_EQ(drawn_.size(), c.drawn ? 1u : 0u);
        EXPECT_TRUE(InterfaceShown());
        EXPECT_FALSE(Shown("CopyRightCanvas/CopyrightImg"));
        EXPECT_FALSE(Shown("CopyRightCanvas/CopyrightImg2"));
        ASSERT_EQ(errors_.size(), 1u);
        EXPECT_THAT(errors_[0], ::testing::StartsWith("capture failed: "));
        EXPECT_THAT(errors_[0], ::testing::HasSubstr(c.reason));
        EXPECT_THAT(captures_, IsEmpty());
        // About twice as long as a successful capture needs for its scan, so a scan that was left
        // pending would show up, as would a repeated error.
        Frames(120);
        EXPECT_THAT(scans_, IsEmpty());
        EXPECT_EQ(errors_.size(), 1u);
    }
}

TEST_F(CaptureTest, AMissingNoticeLeavesThePictureWithoutIt) {
    cameraFolder_ = root_ / "DCIM" / "Camera";
    // The first round has no notice canvas at all; the second has one with the landscape form
    // only, while the phone is held in portrait and so asks for the form that is absent.
    for (bool notice : {false, true}) {
        SCOPED_TRACE(notice ? "no portrait form" : "no notice canvas");
        drawn_.clear(), scans_.clear(), errors_.clear();
        Launch(notice, /*onlyLandscape=*/true);
        engine_->GetDisplay().HostSetDevice(DeviceOrientation::Portrait);
        Press();
        ASSERT_EQ(drawn_.size(), 1u);
        EXPECT_FALSE(drawn_[0].interfaceShown);
        EXPECT_FALSE(drawn_[0].portraitNotice);
        // The landscape form is not used in place of the absent portrait form.
        EXPECT_FALSE(drawn_[0].landscapeNotice);
        Frames(61);
        EXPECT_TRUE(InterfaceShown());
        // An absent notice is no failure: the picture is still scanned and no error is logged.
        EXPECT_EQ(scans_.size(), 1u);
        EXPECT_THAT(errors_, IsEmpty());
    }
}

}  // namespace
}  // namespace vesmara
