/*
 * Carries out a visit script command by command and writes a line for each one that fails. Run
 * passes a command to Execute, which sends checks to Expect and offers the rest first to Setup and
 * then to Action; an empty string means success throughout. Commands act through the host, which
 * runs the frames and collects what the guide produced, and checks read those records or the
 * engine directly. Log, analytics and address checks share a cursor per list and so depend on
 * their order in the script, while counts, files and permission requests are looked up in the
 * whole record.
 */
#include "hosts/headless/VisitRunner.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "hosts/headless/VisitTargets.h"
#include "platform/camera.h"
#include "platform/format.h"
#include "platform/map.h"
#include "platform/ui.h"
#include "settings/StoredList.h"

namespace vesmara {

namespace {

const std::string kOk;
const char* const kNotYet = "not available yet";

// An unreadable number counts as 0 and is not reported as an error.
double Num(const std::string& w) {
    return ParseNumber(w).value_or(0.0);
}
float F(const std::string& w) {
    return static_cast<float>(Num(w));
}

std::string Quote(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is taken to begin in March, so that the leap day comes last and needs no special
    // case; January and February belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Subtracting 399 makes the division round down for
    // negative years as well.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 the year becomes 1969, so era is 4, yoe 369, doy 306 and doe 135080. Then 4 *
    // 146097 + 135080 = 719468, and the result is day 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Gives seconds since 1970-01-01 with no time zone applied: 1970-01-02 01:00:00 becomes 86400 +
// 3600 = 90000. On failure out is left as it was.
bool ParseClock(const std::string& date, const std::string& time, double& out) {
    int y, mo, d, h, mi, s;
    if (std::sscanf(date.c_str(), "%d-%d-%d", &y, &mo, &d) != 3) return false;
    if (std::sscanf(time.c_str(), "%d:%d:%d", &h, &mi, &s) != 3) return false;
    out = static_cast<double>(
        DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
        mi * 60 + s);
    return true;
}

bool ParseOrientation(const std::string& w, ScreenOrientation& out) {
    return ParseOrientationWord(w, out);
}

// "*" matches any run of characters within a name.
bool WildMatch(std::string_view pattern, std::string_view text) {
    if (pattern.empty()) return text.empty();
    if (pattern.front() == '*') {
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i > 0 && text[i - 1] == '/') return false;
            if (WildMatch(pattern.substr(1), text.substr(i))) return true;
        }
        return false;
    }
    return !text.empty() && pattern.front() == text.front() &&
           WildMatch(pattern.substr(1), text.substr(1));
}

// A pattern without a slash is held against the file name alone, so "*.png" finds a picture in
// whatever folder it lies. With a slash it has to fit the whole path.
bool FileMatches(const std::string& pattern, const std::string& path) {
    if (pattern.find('/') != std::string::npos) return WildMatch(pattern, path);
    const size_t slash = path.rfind('/');
    return WildMatch(pattern, slash == std::string::npos ? path : path.substr(slash + 1));
}

// The log-style cursor: find the first match after the cursor and move just past it.
bool FindAfterCursor(CursorList& list, const std::function<bool(const std::string&)>& match) {
    // Entries passed over are gone for later checks: with A, B, C and the cursor at 0, finding B
    // sets it to 2, and a following search for A fails. A failed search leaves the cursor where it
    // was.
    for (size_t i = list.cursor; i < list.items.size(); ++i)
        if (match(list.items[i])) {
            list.cursor = i + 1;
            return true;
        }
    return false;
}

std::string Recent(const CursorList& list) {
    if (list.cursor >= list.items.size()) return "nothing after the cursor";
    std::string s = "after the cursor:";
    // Shows at most eight entries to keep the error line short: with the cursor at 3 and 20
    // entries, those at 3 to 10 are listed, followed by dots.
    const size_t last = std::min(list.items.size(), list.cursor + 8);
    for (size_t i = list.cursor; i < last; ++i) s += " " + Quote(list.items[i]);
    if (last < list.items.size()) s += " ...";
    return s;
}

// A screen name matches with or without its folder ("HomeScene" for
// "Resources/Scenes/HomeScene").
bool SameScreen(const std::string& expected, const std::string& seen) {
    if (expected == seen) return true;
    const size_t slash = seen.rfind('/');
    // The short form works only when the expected name has no slash; once a folder is given, the
    // whole name has to be equal.
    return slash != std::string::npos && expected.find('/') == std::string::npos &&
           seen.substr(slash + 1) == expected;
}

std::string Vec(glm::vec3 v) {
    return FormatFloat(v.x) + " " + FormatFloat(v.y) + " " + FormatFloat(v.z);
}

}  // namespace

// A failed command does not stop the script. The failure count belongs to the runner and is not
// reset here, so after one failed script a later one returns false as well.
bool VisitRunner::Run(const VisitScript& script) {
    for (const VisitCommand& c : script.commands) {
        std::string error = Execute(c);
        host_.Drain();  // what a call or a check wrote counts from the next command on
        if (!error.empty()) {
            ++failures_;
            errors_ << script.file << ":" << c.line << ": " << error << std::endl;
        }
    }
    return failures_ == 0;
}

std::string VisitRunner::Execute(const VisitCommand& c) {
    if (c.verb == "expect") {
        // Expect dereferences the engine without a test, so this check has to stay in front of it.
        if (!host_.Running())
            return "expect " + c.kind + ": the guide is not running (launch it first)";
        return Expect(c);
    }
    // Each of the two says through handled whether it knew the verb; its text counts as the result
    // only then. A verb known to neither is an error.
    bool handled = false;
    std::string r = Setup(c, handled);
    if (handled) return r;
    r = Action(c, handled);
    if (handled) return r;
    return "unknown command " + Quote(c.verb);
}

// --- Set-up and sensors ---

std::string VisitRunner::Setup(const VisitCommand& c, bool& handled) {
    // Assumed true, and cleared in the last branch alone. Branches that return early have finished
    // their work; those that fall through changed the phone state and need ApplyPhone at the end.
    // Arguments are indexed directly, so their number must have been checked before the command
    // gets here.
    handled = true;
    const auto& a = c.args;
    PhoneState& ph = host_.Phone();
    Engine* e = host_.GetEngine();
    const std::string& v = c.verb;
    if (v == "launch") return host_.Launch();
    if (v == "quit") return host_.Quit(), kOk;
    if (v == "kill") return host_.Kill(), kOk;
    if (v == "wait") {
        const int fps = host_.Options().fps;
        // Rounded to whole frames: at 60 fps, 0.5 s is 30 frames, 0.01 s is 1 and 0.005 s is none.
        host_.Frames(static_cast<int64_t>(std::llround(Num(a[0]) * fps)));
        return kOk;
    }
    if (v == "frames") return host_.Frames(ParseInteger(a[0]).value_or(0)), kOk;
    if (v == "fix") {
        // Longitude comes before latitude. Without further words the altitude is 0 and the
        // accuracy 5. The stamp is the phone's local clock, the same one a feed's fix gets, so the
        // two kinds can follow each other.
        if (a[0] == "none") {
            ph.fix = LocationData{};
        } else {
            ph.fix.longitude = F(a[0]);
            ph.fix.latitude = F(a[1]);
            ph.fix.altitude = a.size() > 2 ? F(a[2]) : 0.0f;
            ph.fix.horizontalAccuracy = a.size() > 3 ? F(a[3]) : 5.0f;
            ph.fix.timestamp = host_.LocalClockNow();
        }
    } else if (v == "location") {
        if (a[0] == "ready") ph.locationBehaviour = LocationStartBehaviour::Ready;
        if (a[0] == "failed") ph.locationBehaviour = LocationStartBehaviour::Failed;
        if (a[0] == "slow") {
            ph.locationBehaviour = LocationStartBehaviour::Slow;
            ph.locationSlowSeconds = Num(a[1]);
        }
    } else if (v == "location-enabled") {
        ph.locationEnabled = a[0] == "yes";
    } else if (v == "permission") {
        ph.permissionGranted = a[0] == "granted";
    } else if (v == "network") {
        ph.network = a[0] == "on";
    } else if (v == "phone-language") {
        ph.language = static_cast<int32_t>(ParseInteger(a[0]).value_or(10));
    } else if (v == "installed") {
        ph.installed.insert(a[0]);
    } else if (v == "analytics-check") {
        // A word other than "available" or "failed" means pending.
        ph.analyticsCheck = a[0] == "available" ? DependencyStatus::Available
                            : a[0] == "failed"  ? DependencyStatus::Failed
                                                : DependencyStatus::Pending;
    } else if (v == "clock") {
        double t;
        if (!ParseClock(a[0], a[1], t)) return "clock: bad date or time";
        // Kept for the next launch and also given to a running engine. ApplyPhone does not hand
        // the clock over, so it has to be done here.
        ph.clock = t;
        if (e) e->HostSetLocalClock(t);
        return kOk;
    } else if (v == "screen") {
        // Without this mark ApplyPhone would skip the new size, as it leaves the display alone
        // between changes.
        ph.displayPending = true;
        ph.width = static_cast<int>(Num(a[0]));
        ph.height = static_cast<int>(Num(a[1]));
    } else if (v == "safe-area") {
        ph.safeArea = glm::vec4(F(a[0]), F(a[1]), F(a[2]), F(a[3]));
    } else if (v == "orientation") {
        ph.displayPending = true;
        if (!ParseOrientation(a[0], ph.orientation))
            return "orientation: " + Quote(a[0]) + " is not a screen orientation";
    } else if (v == "device-orientation") {
        if (!ParseDeviceOrientationWord(a[0], ph.device))
            return "device-orientation: unknown " + Quote(a[0]);
    } else if (v == "gyro") {
        ph.gyroAvailable = a[0] == "on";
    } else if (v == "compass") {
        ph.compassAvailable = a[0] == "on";
    } else if (v == "attitude") {
        // The script gives x y z w, while the glm constructor takes w first.
        ph.attitude = glm::quat(F(a[3]), F(a[0]), F(a[1]), F(a[2]));
    } else if (v == "gravity") {
        ph.gravity = {F(a[0]), F(a[1]), F(a[2])};
    } else if (v == "compass-reading") {
        ph.magnetic = F(a[0]);
        ph.trueHeading = F(a[1]);
        ph.raw = {F(a[2]), F(a[3]), F(a[4])};
    } else if (v == "pref-int" || v == "pref-text" || v == "pref-clear") {
        // The stored preferences: in the running store (written through), or in the file.
        std::unique_ptr<PreferenceFile> offline;
        PreferenceStore* store = host_.Prefs();
        // With no run going, a temporary store is opened on the same file. It has no observer, so
        // such changes do not show in the trace; offline keeps it alive until the flush is done.
        if (!store)
            store = (offline = std::make_unique<PreferenceFile>(host_.Options().prefs)).get();
        if (v == "pref-int")
            store->SetInt(a[0], static_cast<int32_t>(ParseInteger(a[1]).value_or(0)));
        else if (v == "pref-text")
            store->SetString(a[0], a[1]);
        else
            store->DeleteAll();
        // Flushed at once in both cases, so that a "stored" check or the next launch finds the
        // value in the file.
        if (!store->Flush()) return v + ": the preference file cannot be written";
        return kOk;
    } else if (v == "set" || v == "call") {
        if (!e) return v + ": the guide is not running (launch it first)";
        std::string type, member;
        SplitMember(a[0], type, member);
        TypedComponent tc = FirstComponentOf(*e, type);
        if (!tc.type) return v + ": " + tc.error;
        // Members of a static type need no component; for other types one has to be found in the
        // running engine.
        if (!tc.type->IsStatic() && !tc.component) return v + ": " + tc.error;
        std::span<const std::string> rest(a.data() + 1, a.size() - 1);
        if (v == "set") {
            const FieldAccess* f = tc.type->FindField(member);
            // A member that can be read but has no assign function is refused here, though "expect
            // field" can still check it.
            if (!f || !f->assign) return "set: " + type + " has no settable field " + Quote(member);
            std::string err;
            if (!f->assign(tc.component, rest, err)) return "set " + a[0] + ": " + err;
        } else {
            const OperationInfo* op = tc.type->FindOperation(member);
            if (!op) return "call: " + type + " has no operation " + Quote(member);
            ScriptArgs args(rest);
            std::string err = op->call(tc.component, args);
            if (!err.empty()) return "call " + a[0] + ": " + err;
        }
        // A set or call may have asked for another screen. The pending changes are applied at
        // once, and if that loaded a screen, one frame runs so that it has stepped before the next
        // command. Otherwise no simulated time passes.
        const int loads = host_.Records().screenLoads;
        e->ApplyPendingChanges();
        host_.Drain();
        if (host_.Records().screenLoads != loads) host_.Frames(1);
        return kOk;
    } else if (v == "push" || v == "replace") {
        if (!e) return v + ": the guide is not running (launch it first)";
        SceneParamPtr param = MakeSceneParam();
        // After the screen name the words come in pairs, key then value.
        for (size_t i = 1; i + 1 < a.size(); i += 2) {
            const std::string& value = a[i + 1];
            ParamValue pv = value;
            // The value's form decides its type: "12" becomes an integer, "3000000000" is beyond
            // 32 bits and stays text, and "Collections:7" becomes catalogue record 7. An unknown
            // record is an error, not text.
            if (auto n = ParseInteger(value); n && *n >= INT32_MIN && *n <= INT32_MAX) {
                pv = static_cast<int32_t>(*n);
            } else if (value.starts_with("Collections:")) {
                auto n2 = ParseInteger(value.substr(12));
                auto record = n2 ? host_.Probe().CollectionRecord(static_cast<int>(*n2)) : nullptr;
                if (!record) return v + ": no catalogue record " + Quote(value);
                pv = record;
            }
            (*param)[ParamValue(a[i])] = pv;
        }
        ProbeResult pr = host_.Probe().OpenScreen(*e, a[0], v == "replace", param);
        // A refused screen returns before the pending changes are applied and runs no frame.
        if (!pr.ok) return v + ": " + pr.error;
        e->ApplyPendingChanges();
        host_.Drain();
        host_.Frames(1);
        return kOk;
    } else {
        handled = false;
        return kOk;
    }
    // Reached by the branches that changed the phone state. Without an engine this does nothing,
    // and Launch hands the state over later.
    host_.ApplyPhone();
    return kOk;
}

// --- Visitor actions ---

std::string VisitRunner::Action(const VisitCommand& c, bool& handled) {
    handled = true;
    const auto& a = c.args;
    const std::string& v = c.verb;
    Engine* e = host_.GetEngine();
    if (!e) {
        // This list has to name each verb handled below; one left out would be reported as an
        // unknown command when the guide is not running.
        if (v == "tap" || v == "toggle" || v == "touch" || v == "touch-down" || v == "touch-move" ||
            v == "touch-up" || v == "drag" || v == "screenshot")
            return v + ": the guide is not running (launch it first)";
        handled = false;
        return kOk;
    }
    if (v == "tap" || v == "toggle") {
        TargetResult t = ResolveTarget(*e, a[0]);
        if (!t.object) return v + " " + a[0] + ": " + t.error;
        const int loads = host_.Records().screenLoads;
        if (v == "tap") {
            // Looks for an active button in the object or below it, so a script may name the
            // button's parent.
            auto* b = t.object->GetComponentInChildren<Button>();
            if (!b) return "tap " + a[0] + ": no active button in " + t.object->Path();
            if (!b->interactable) return "tap " + a[0] + ": the button is not interactable";
            // The press is queued for the next step, where input belongs, and not made from
            // outside a frame. The button may be gone by then, so the reference is tested first.
            e->QueueInput([ref = Ref<Button>(b)](Engine&) {
                if (ref) ref->Press();
            });
        } else {
            auto* tg = t.object->GetComponentInChildren<Toggle>();
            if (!tg) return "toggle " + a[0] + ": no active toggle in " + t.object->Path();
            const bool on = a[1] == "on";
            e->QueueInput([ref = Ref<Toggle>(tg), on](Engine&) {
                if (ref) ref->SetIsOn(on);
            });
        }
        host_.Frames(1);
        // A new screen gets one frame of its own, so that checks after the tap see it after a
        // step.
        if (host_.Records().screenLoads != loads) host_.Frames(1);
        return kOk;
    }
    if (v == "touch") {
        host_.TouchDown({F(a[0]), F(a[1])});
        host_.Frames(1);
        // Read after the finger went down, so the extra frame is for a screen loaded by lifting
        // it, which is when a press counts.
        const int loads = host_.Records().screenLoads;
        host_.TouchUp();
        host_.Frames(1);
        if (host_.Records().screenLoads != loads) host_.Frames(1);
        return kOk;
    }
    // Each of the three runs one frame, so that its touch phase reaches the engine before the next
    // command can overwrite it.
    if (v == "touch-down") return host_.TouchDown({F(a[0]), F(a[1])}), host_.Frames(1), kOk;
    if (v == "touch-move") return host_.TouchMove({F(a[0]), F(a[1])}), host_.Frames(1), kOk;
    if (v == "touch-up") return host_.TouchUp(), host_.Frames(1), kOk;
    if (v == "drag") {
        const glm::vec2 from{F(a[0]), F(a[1])}, to{F(a[2]), F(a[3])};
        const double seconds = a.size() > 4 ? Num(a[4]) : 0.25;
        // At 60 fps the default 0.25 s makes 15 moves, so a drag of 300 pixels goes 20 pixels a
        // frame. With the frames for down and up it takes 17 frames. A duration of 0 still makes
        // one move.
        const int64_t steps = std::max<int64_t>(1, std::llround(seconds * host_.Options().fps));
        host_.TouchDown(from);
        host_.Frames(1);
        for (int64_t i = 1; i <= steps; ++i) {
            // Starts at 1 / steps, as the finger already lies at the start, and reaches 1 on the
            // last move, at the target.
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            host_.TouchMove(from + (to - from) * t);
            host_.Frames(1);
        }
        host_.TouchUp();
        host_.Frames(1);
        return kOk;
    }
    if (v == "screenshot") {
        // Made at the first screenshot and kept for later ones. Drawing steps no frame, so a
        // screenshot does not move the simulated clock.
        if (!renderer_) renderer_ = std::make_unique<Renderer>();
        const Display& d = e->GetDisplay();
        std::string error;
        std::vector<Component*> held;
        // Fetched anew each time, so that controls released since the last picture are no longer
        // drawn pressed.
        host_.HeldControls(held);
        renderer_->SetHeldControls(held);
        const bool written = renderer_->Screenshot(*e, d.Width(), d.Height(), a[0], error);
        host_.Drain();  // what drawing the frame logged (missing pictures)
        return written ? kOk : "screenshot " + a[0] + ": " + error;
    }
    handled = false;
    return kOk;
}

// --- Expectations ---

std::string VisitRunner::Expect(const VisitCommand& c) {
    Engine& e = *host_.GetEngine();
    VisitRecords& rec = host_.Records();
    const auto& a = c.args;
    const std::string& k = c.kind;
    const std::string what = "expect " + k;
    // Shared by the checks that name an object: an empty text means out is set, otherwise the text
    // is the finished error.
    auto target = [&](const std::string& word, SceneObject*& out) -> std::string {
        TargetResult t = ResolveTarget(e, word);
        out = t.object;
        return t.object ? kOk : what + " " + word + ": " + t.error;
    };
    auto near = [](float x, float y, float tol) { return std::fabs(x - y) <= tol; };

    if (k == "screen") {
        const std::string& seen = e.ActiveScreenName();
        return SameScreen(a[0], seen) ? kOk
                                      : what + ": expected " + Quote(a[0]) + ", saw " + Quote(seen);
    }
    if (k == "stack") {
        auto stack = host_.Probe().Stack(e);
        if (!stack) return what + ": the scene stack is " + kNotYet;
        // The sizes are compared first, which keeps the index within both lists. Names are given
        // bottom first.
        bool same = stack->size() == a.size();
        for (size_t i = 0; same && i < a.size(); ++i) same = SameScreen(a[i], (*stack)[i]);
        if (same) return kOk;
        std::string seen;
        for (const auto& s : *stack) seen += " " + s;
        return what + ": saw" + (seen.empty() ? " an empty stack" : seen);
    }
    if (k == "log" || k == "log-contains") {
        const std::string& text = a[0];
        const bool exact = k == "log";
        if (FindAfterCursor(rec.log, [&](const std::string& l) {
                return exact ? l == text : l.find(text) != std::string::npos;
            }))
            return kOk;
        return what + ": no line " + (exact ? "equal to " : "containing ") + Quote(text) + "; " +
               Recent(rec.log);
    }
    if (k == "no-log") {
        // Only equal lines after the cursor count. Success moves the cursor to the end, so a later
        // "expect log" sees just the lines written from then on; failure leaves it alone.
        for (size_t i = rec.log.cursor; i < rec.log.items.size(); ++i)
            if (rec.log.items[i] == a[0]) return what + ": saw " + Quote(a[0]);
        rec.log.cursor = rec.log.items.size();
        return kOk;
    }
    if (k == "analytics") {
        if (FindAfterCursor(rec.analytics, [&](const std::string& s) { return s == a[0]; }))
            return kOk;
        return what + ": no report of " + Quote(a[0]) + "; " + Recent(rec.analytics);
    }
    if (k == "no-analytics") {
        // One report after the cursor, whatever its screen, fails the check. The cursor does not
        // move on success, since nothing lies after it.
        if (rec.analytics.cursor < rec.analytics.items.size())
            return what + ": saw " + Quote(rec.analytics.items[rec.analytics.cursor]);
        return kOk;
    }
    if (k == "analytics-count") {
        // Counts the whole list, regardless of the cursor and of earlier launches. An unreadable
        // number becomes -1, which no count equals.
        const auto n = std::count(rec.analytics.items.begin(), rec.analytics.items.end(), a[0]);
        return n == ParseInteger(a[1]).value_or(-1)
                   ? kOk
                   : what + " " + a[0] + ": saw " + std::to_string(n) + " reports";
    }
    if (k == "url" || k == "url-prefix" || k == "url-contains") {
        // The three forms share one cursor, so addresses can be checked in order with a mix of
        // them.
        if (FindAfterCursor(rec.urls, [&](const std::string& u) {
                if (k == "url") return u == a[0];
                if (k == "url-prefix") return u.starts_with(a[0]);
                return u.find(a[0]) != std::string::npos;
            }))
            return kOk;
        return what + ": no address like " + Quote(a[0]) + "; " + Recent(rec.urls);
    }
    if (k == "no-url") {
        if (rec.urls.cursor < rec.urls.items.size())
            return what + ": saw " + Quote(rec.urls.items[rec.urls.cursor]);
        return kOk;
    }
    if (k == "pref" || k == "no-pref") {
        PreferenceStore& p = e.Prefs();
        if (k == "no-pref") return p.HasKey(a[0]) ? what + ": " + Quote(a[0]) + " is set" : kOk;
        if (!p.HasKey(a[0])) return what + ": no preference " + Quote(a[0]);
        static const std::string kAbsent = "\x01";
        // The key exists but may hold text or an integer. The marker coming back means it was not
        // read as text, and the integer is then compared in decimal form.
        std::string text = p.GetString(a[0], kAbsent);
        if (text == kAbsent) text = std::to_string(p.GetInt(a[0], 0));
        return text == a[1]
                   ? kOk
                   : what + " " + a[0] + ": expected " + Quote(a[1]) + ", saw " + Quote(text);
    }
    if (k == "stored") {
        // Read from the file, not from the running store, so a value set but not yet flushed is
        // not seen here; "pref" checks the store.
        auto value = PreferenceFile::ReadStoredValue(host_.Options().prefs, a[0]);
        if (!value) return what + ": no " + Quote(a[0]) + " in the preference file";
        return *value == a[1]
                   ? kOk
                   : what + " " + a[0] + ": expected " + Quote(a[1]) + ", saw " + Quote(*value);
    }
    if (k == "collection") {
        std::vector<int32_t> expected;
        for (const auto& w : a)
            expected.push_back(static_cast<int32_t>(ParseInteger(w).value_or(0)));
        std::vector<int32_t> seen;
        const std::string text = e.Prefs().GetString("Collection", "");
        if (!text.empty()) {
            // A list that cannot be read is treated like an empty one.
            IntListReadResult r = DeserializeIntList(text);
            if (r.Ok()) seen = r.values;
        }
        // Both sides are sorted, so order does not matter but duplicates do: "3 1" fits a stored
        // 1, 3 and not 1, 1, 3. A copy is sorted to let the error show the stored order.
        auto sortedSeen = seen;
        std::sort(expected.begin(), expected.end());
        std::sort(sortedSeen.begin(), sortedSeen.end());
        if (sortedSeen == expected) return kOk;
        std::string s;
        for (int32_t n : seen) s += " " + std::to_string(n);
        return what + ": saw" + (s.empty() ? " an empty collection" : s);
    }
    if (k == "param" || k == "no-param") {
        auto param = host_.Probe().CurrentParam(e);
        if (!param) return what + ": the scene stack is " + kNotYet;
        // An absent result means there is no scene stack, while a null table means the screen was
        // opened without one; "no-param" passes in the second case.
        const SceneParam* table = param->get();
        const ParamValue* found = nullptr;
        if (table)
            if (auto it = table->find(ParamValue(a[0])); it != table->end()) found = &it->second;
        if (k == "no-param") return found ? what + ": " + Quote(a[0]) + " is present" : kOk;
        if (!found) return what + ": no " + Quote(a[0]) + " in the screen's table";
        // Compared as text, so an integer parameter and its decimal form are equal.
        const std::string seen = ParamToString(*found);
        return seen == a[1]
                   ? kOk
                   : what + " " + a[0] + ": expected " + Quote(a[1]) + ", saw " + Quote(seen);
    }
    if (k == "text-key" || k == "text") {
        SceneObject* o;
        if (auto err = target(a[0], o); !err.empty()) return err;
        // Inactive labels are included, so a text can be checked before it is shown.
        auto* label = o->GetComponentInChildren<Label>(true);
        if (!label) return what + " " + a[0] + ": no label in " + o->Path();
        std::string expected = a[1];
        if (k == "text-key") {
            auto text = host_.Probe().TextFor(a[1]);
            // The two levels mean different things: an empty outer value is no text tables at all,
            // an empty inner one is a key missing from the current table.
            if (!text) return what + ": the text tables are " + kNotYet;
            if (!*text) return what + ": the text table has no key " + Quote(a[1]);
            expected = **text;
        }
        return label->text == expected ? kOk
                                       : what + " " + a[0] + ": expected " + Quote(expected) +
                                             ", saw " + Quote(label->text);
    }
    if (k == "anchors") {
        SceneObject* o;
        if (auto err = target(a[0], o); !err.empty()) return err;
        auto* rt = o->GetComponent<RectTransform>();
        if (!rt) return what + " " + a[0] + ": no rectangle on " + o->Path();
        const float tol = 0.001f;
        // The order is minimum x, minimum y, maximum x, maximum y.
        if (near(rt->anchorMin.x, F(a[1]), tol) && near(rt->anchorMin.y, F(a[2]), tol) &&
            near(rt->anchorMax.x, F(a[3]), tol) && near(rt->anchorMax.y, F(a[4]), tol))
            return kOk;
        return what + " " + a[0] + ": saw " + FormatFloat(rt->anchorMin.x) + " " +
               FormatFloat(rt->anchorMin.y) + " " + FormatFloat(rt->anchorMax.x) + " " +
               FormatFloat(rt->anchorMax.y);
    }
    if (k == "scale-weight") {
        CanvasScaler* scaler = nullptr;
        // Several screens may be loaded at once, so the scaler has to belong to the active one.
        // The first such scaler is used.
        for (Component* comp : e.ComponentsOfType("CanvasScaler", true))
            if (comp->Owner().ScreenId() == e.ActiveScreenId()) {
                scaler = static_cast<CanvasScaler*>(comp);
                break;
            }
        if (!scaler) return what + ": the shown screen has no canvas scaler";
        return near(scaler->matchWidthOrHeight, F(a[0]), 0.001f)
                   ? kOk
                   : what + ": saw " + FormatFloat(scaler->matchWidthOrHeight);
    }
    if (k == "location") {
        const LocationService& loc = e.Location();
        // A service still starting counts as running, so the check also holds during a slow start.
        const bool running =
            loc.Status() == LocationStatus::Running || loc.Status() == LocationStatus::Initializing;
        const std::string state = running ? "running" : "stopped";
        if (state != a[0]) return what + ": the service is " + state;
        if (a.size() > 1 && (!near(loc.DesiredAccuracy(), F(a[1]), 0.001f) ||
                             !near(loc.UpdateDistance(), F(a[2]), 0.001f)))
            return what + ": started with accuracy " + FormatFloat(loc.DesiredAccuracy()) +
                   " and distance " + FormatFloat(loc.UpdateDistance());
        return kOk;
    }
    if (k == "permission-request" || k == "no-permission-request") {
        // Searched without a cursor and not cleared at a launch, so "no-permission-request" means
        // none since the host was made.
        const auto& reqs = rec.permissionRequests;
        if (k == "no-permission-request")
            return reqs.empty()
                       ? kOk
                       : what + ": saw a request with code " + std::to_string(reqs.front());
        const int code = static_cast<int>(ParseInteger(a[0]).value_or(0));
        return std::find(reqs.begin(), reqs.end(), code) != reqs.end()
                   ? kOk
                   : what + ": no request with code " + a[0];
    }
    if (k == "sleep") {
        const std::string seen = e.GetDisplay().Sleep() == SleepTimeout::Never ? "never" : "system";
        return seen == a[0] ? kOk : what + ": saw " + seen;
    }
    if (k == "file" || k == "scan") {
        const auto& list = k == "file" ? rec.files : rec.scans;
        // One match anywhere in the record is enough, and the same file can satisfy several
        // checks.
        for (const auto& p : list)
            if (FileMatches(a[0], p)) return kOk;
        return what + ": nothing matches " + Quote(a[0]) + " among " + std::to_string(list.size());
    }
    if (k == "sound") {
        const int n = static_cast<int>(ParseInteger(a[1]).value_or(0));
        // Tested with contains first, because indexing would add an entry for a sound that was not
        // played.
        const int seen = rec.sounds.contains(a[0]) ? rec.sounds[a[0]] : 0;
        return seen == n ? kOk : what + " " + a[0] + ": played " + std::to_string(seen) + " times";
    }
    if (k == "alarm") {
        const int n = static_cast<int>(ParseInteger(a[0]).value_or(0));
        return rec.alarms == n ? kOk : what + ": played " + std::to_string(rec.alarms) + " times";
    }
    if (k == "image") {
        SceneObject* o;
        if (auto err = target(a[0], o); !err.empty()) return err;
        auto* img = o->GetComponent<Image>();
        if (!img) return what + " " + a[0] + ": no image on " + o->Path();
        return img->sprite == a[1] ? kOk : what + " " + a[0] + ": saw " + Quote(img->sprite);
    }
    if (k == "map-centre" || k == "map-language") {
        MapView* map = MapView::Current();
        if (!map) return what + ": no map view is shown";
        if (k == "map-language")
            return map->labelLanguage == a[0] ? kOk : what + ": saw " + Quote(map->labelLanguage);
        // Compared in double: near takes floats, whose steps are about 0.0000076 between 64 and
        // 128 degrees, a large part of this tolerance.
        const double tol = 2e-5;  // the site constants are single precision (about 1 m)
        if (std::fabs(map->longitude - Num(a[0])) <= tol &&
            std::fabs(map->latitude - Num(a[1])) <= tol)
            return kOk;
        return what + ": saw " + FormatDouble(map->longitude) + " " + FormatDouble(map->latitude);
    }
    if (k == "compass" || k == "gyro") {
        const bool on = k == "compass" ? e.GetCompass().EnabledAsSet() : e.Gyro().EnabledAsSet();
        return (on ? "on" : "off") == a[0] ? kOk : what + ": saw " + (on ? "on" : "off");
    }
    if (k == "orientation") {
        const std::string seen = OrientationWord(e.GetDisplay().Orientation());
        return seen == a[0] ? kOk : what + ": saw " + seen;
    }
    if (k == "position" || k == "world-position") {
        SceneObject* o;
        if (auto err = target(a[0], o); !err.empty()) return err;
        // "position" is relative to the parent, "world-position" is not. The tolerance is an
        // optional fifth word.
        const glm::vec3 p = k == "position" ? o->GetTransform().localPosition : o->WorldPosition();
        const float tol = a.size() > 4 ? F(a[4]) : 0.001f;
        if (near(p.x, F(a[1]), tol) && near(p.y, F(a[2]), tol) && near(p.z, F(a[3]), tol))
            return kOk;
        return what + " " + a[0] + ": saw " + Vec(p);
    }
    if (k == "rotation") {
        SceneObject* o;
        if (auto err = target(a[0], o); !err.empty()) return err;
        const glm::quat q = o->GetTransform().localRotation;
        // The words are x y z w, as for "attitude", and glm takes w first.
        const glm::quat want(F(a[4]), F(a[1]), F(a[2]), F(a[3]));
        const float tol = a.size() > 5 ? F(a[5]) : 0.001f;
        auto close = [&](float s) {
            return near(q.x, s * want.x, tol) && near(q.y, s * want.y, tol) &&
                   near(q.z, s * want.z, tol) && near(q.w, s * want.w, tol);
        };
        // A quaternion and its negative are the same rotation, so 0 0 0 -1 passes for 0 0 0 1. The
        // signs have to turn together: each call tests all four parts with one sign.
        if (close(1.0f) || close(-1.0f)) return kOk;
        return what + " " + a[0] + ": saw " + FormatFloat(q.x) + " " + FormatFloat(q.y) + " " +
               FormatFloat(q.z) + " " + FormatFloat(q.w);
    }
    if (k == "ortho-size") {
        SceneObject* o;
        if (auto err = target(a[0], o); !err.empty()) return err;
        auto* cam = o->GetComponent<Camera>();
        if (!cam) return what + " " + a[0] + ": no camera on " + o->Path();
        const float tol = a.size() > 2 ? F(a[2]) : 0.001f;
        return near(cam->orthographicSize, F(a[1]), tol)
                   ? kOk
                   : what + " " + a[0] + ": saw " + FormatFloat(cam->orthographicSize);
    }
    if (k == "template") {
        SceneObject* o;
        if (auto err = target(a[0], o); !err.empty()) return err;
        return o->TemplatePath() == a[1] ? kOk
                                         : what + " " + a[0] + ": saw " + Quote(o->TemplatePath());
    }
    if (k == "exists" || k == "missing" || k == "active" || k == "inactive") {
        TargetResult t = ResolveTarget(e, a[0]);
        // Passes whenever the target does not resolve, so a misspelt name passes too.
        if (k == "missing") return t.object ? what + " " + a[0] + ": it exists" : kOk;
        if (!t.object) return what + " " + a[0] + ": " + t.error;
        // Being active takes the parents into account: an object switched on under an inactive
        // parent counts as inactive.
        if (k == "active" && !t.object->ActiveInHierarchy())
            return what + " " + a[0] + ": it is inactive";
        if (k == "inactive" && t.object->ActiveInHierarchy())
            return what + " " + a[0] + ": it is active";
        return kOk;
    }
    if (k == "toggle") {
        SceneObject* o;
        if (auto err = target(a[0], o); !err.empty()) return err;
        // Finds inactive toggles as well, unlike the "toggle" command, which needs an active one.
        auto* tg = o->GetComponentInChildren<Toggle>(true);
        if (!tg) return what + " " + a[0] + ": no toggle in " + o->Path();
        return (tg->isOn ? "on" : "off") == a[1]
                   ? kOk
                   : what + " " + a[0] + ": saw " + (tg->isOn ? "on" : "off");
    }
    if (k == "field") {
        std::string type, member;
        SplitMember(a[0], type, member);
        TypedComponent tc = FirstComponentOf(e, type);
        // The same lookup as for "set" and "call": a static type is read without a component.
        if (!tc.type || (!tc.type->IsStatic() && !tc.component)) return what + ": " + tc.error;
        const FieldAccess* f = tc.type->FindField(member);
        if (!f) return what + ": " + type + " has no field or query " + Quote(member);
        std::span<const std::string> words(a.data() + 1, a.size() - 1);
        // The field does its own comparison with the words, and its describe supplies the seen
        // value for the error.
        if (f->matches(tc.component, words)) return kOk;
        return what + " " + a[0] + ": expected " + detail::JoinWords(words) + ", saw " +
               f->describe(tc.component);
    }
    return "unknown expectation " + Quote(k);
}

}  // namespace vesmara
