// vesmara: the guide to the excavated sites of Vesmara.
//
//   vesmara [--prefs FILE] [...]              the guide in a window (the desktop host)
//   vesmara --headless --script FILE [...]   a scripted visit on the headless host
//   vesmara --help
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "hosts/desktop/DesktopGuide.h"
#include "hosts/headless/HeadlessHost.h"
#include "hosts/headless/VisitRunner.h"
#include "hosts/headless/VisitScript.h"
#include "shell/GuideTypes.h"
#include "tools/AnalyticsCommand.h"
#include "tools/BakePanoramas.h"
#include "tools/PlotCommand.h"
#include "tools/SiteScreens.h"

namespace {

using namespace vesmara;

// The part on visit scripts comes from VisitLanguageUsage(), so it follows the script language by
// itself. The options above it are written by hand: one added to Parse needs its own entry here.
void PrintUsage(std::ostream& out) {
    out << "vesmara: the guide to the excavated sites of Vesmara\n"
           "\n"
           "usage:\n"
           "  vesmara [--prefs FILE] [--assets DIR] [--fresh-prefs] [--landscape] [--print-fixes]\n"
           "          [--gpx FILE [--speed N] | --gpsd [HOST:PORT]] [--deployment FILE]\n"
           "          [--outbox FILE]\n"
           "                     the guide in a window: the left mouse button touches, the right\n"
           "                     one (or Shift with the left) turns the phone, arrow keys walk\n"
           "                     the fix 3 m (Shift: 15 m), L turns the screen, F12 saves a\n"
           "                     screenshot PNG in the working folder, Esc quits\n"
           "  vesmara --headless --script FILE [--trace OUT.jsonl] [--prefs FILE] [--assets DIR]\n"
           "          [--fps N] [--fresh-prefs] [--echo] [--deployment FILE] [--outbox FILE]\n"
           "          [--gpx FILE [--speed N] | --gpsd [HOST:PORT]]\n"
           "  vesmara plot SITE [--track FILE.gpx] [--assets DIR] [--width PX] -o FILE.svg|png\n"
           "                     draw a site's geofences, model boxes and a walked track\n"
           "  vesmara analytics [--outbox FILE]\n"
           "                     list the analytics reports waiting in the outbox\n"
           "  vesmara bake-panoramas [--out DIR] [--size W]\n"
           "                     render each area's panorama from the reconstruction\n"
           "  vesmara make-site-screens [--out DIR]\n"
           "                     write the on-site screens from the site constants and models\n"
           "  vesmara --help\n"
           "\n"
           "options:\n"
           "  --headless         run without a window on a deterministic clock\n"
           "  --script FILE      the visit script to run; the exit status is 0 only when every\n"
           "                     expectation held, else each failure is named FILE:LINE\n"
           "  --trace OUT.jsonl  write one JSON object a line: {\"frame\",\"t\",\"ev\",...}\n"
           "  --prefs FILE       the preference file (default: vesmara-prefs.xml)\n"
           "  --fresh-prefs      delete the preference file (and the outbox beside it) first\n"
           "  --assets DIR       the resource store (default: the source tree's assets)\n"
           "  --fps N            frames per second of the simulated clock (default 60)\n"
           "  --echo             print each screen change and log line as it happens\n"
           "  --landscape        (window) start with the screen turned to landscape\n"
           "  --print-fixes      (window) print each fix handed to the guide\n"
           "  --gpx FILE         replay a GPX track's fixes at its own timing (a visit: on the\n"
           "                     simulated clock)\n"
           "  --speed N          the replay's speed-up (default 1)\n"
           "  --gpsd [HOST:PORT] fixes from the gpsd daemon (default localhost:2947); a visit's\n"
           "                     frames then keep to real time\n"
           "  --deployment FILE  the deployment settings (JSON: addresses, the analytics\n"
           "                     collector and key); a refused file is logged and the built-in\n"
           "                     settings apply\n"
           "  --outbox FILE      the analytics outbox (default: the preference file + .outbox)\n"
           "\n"
           "visit scripts: one command a line, # starts a comment, \"double quotes\" group words\n"
        << VisitLanguageUsage();
}

// What Parse read from the command line. Once error is set the other fields may be only partly
// filled, so main looks at error before it uses them.
struct Arguments {
    bool help = false;
    // Giving a script is enough to choose a visit too; this flag alone, without a script, is
    // refused by main.
    bool headless = false;
    bool freshPrefs = false;
    bool landscape = false;
    bool printFixes = false;
    std::string gpx;                  // a track to replay
    double speed = 1.0;               // its speed-up
    std::optional<std::string> gpsd;  // a gpsd address, "" for the default
    std::string headlessOnly;         // the first option given that only a visit takes
    // Holds more than the headless settings: RunDesktop takes the assets, prefs, deployment and
    // outbox paths from here as well. The gpx, speed and gpsd members of this struct are copied in
    // only by RunVisit.
    HeadlessOptions options;
    std::string script;
    // Empty while the command line is good.
    std::string error;
};

// Reads the words from left to right and stops at the first error. An option given twice keeps its
// last value. Options are not weighed against each other here: which of them go together is
// decided by main, RunVisit and RunDesktop.
Arguments Parse(int argc, char** argv) {
    Arguments a;
    // Defaults go in before the loop so that an option can overwrite them.
    a.options.assets = VESMARA_SOURCE_ASSETS;
    a.options.prefs = "vesmara-prefs.xml";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Takes the word after an option as its value and steps i past it, so the loop does not
        // read that word as an option. The word is taken whatever it looks like: "--prefs --echo"
        // names a file "--echo". With no word left it sets error and returns null, and the caller
        // leaves its field alone.
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                a.error = std::string(name) + " needs a value";
                return nullptr;
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            a.help = true;
        } else if (arg == "--headless") {
            a.headless = true;
        } else if (arg == "--fresh-prefs") {
            a.freshPrefs = true;
        } else if (arg == "--echo") {
            a.options.echo = true;
        } else if (arg == "--landscape") {
            a.landscape = true;
        } else if (arg == "--print-fixes") {
            a.printFixes = true;
        } else if (arg == "--gpx") {
            if (const char* v = value("--gpx")) a.gpx = v;
        } else if (arg == "--speed") {
            if (const char* v = value("--speed")) {
                auto n = ParseNumber(v);
                // Written as !(n > 0) so that a NaN, which fails every comparison, is refused
                // together with 0 and negative numbers; isfinite then refuses infinity.
                if (!n || !(*n > 0.0) || !std::isfinite(*n))
                    a.error = "--speed needs a number above 0";
                else
                    a.speed = *n;
            }
        } else if (arg == "--gpsd") {
            // The address is optional: a next word that is not an option is it.
            a.gpsd = "";
            // rfind with position 0 can match only at the start, which makes it a prefix test.
            // "--gpsd --echo" keeps the empty address and leaves --echo for the next turn, while
            // "--gpsd myhost:2947" takes the address and steps over it.
            if (i + 1 < argc && std::string_view(argv[i + 1]).rfind("--", 0) != 0)
                a.gpsd = argv[++i];
        } else if (arg == "--deployment") {
            if (const char* v = value("--deployment")) a.options.deployment = v;
        } else if (arg == "--outbox") {
            if (const char* v = value("--outbox")) a.options.outbox = v;
        } else if (arg == "--script") {
            if (const char* v = value("--script")) a.script = v;
        } else if (arg == "--trace") {
            if (const char* v = value("--trace")) a.options.trace = v;
            // Only the first such option is kept, for the message RunDesktop prints: "--fps 30
            // --trace t.jsonl" is reported as --fps.
            if (a.headlessOnly.empty()) a.headlessOnly = "--trace";
        } else if (arg == "--prefs") {
            if (const char* v = value("--prefs")) a.options.prefs = v;
        } else if (arg == "--assets") {
            if (const char* v = value("--assets")) a.options.assets = v;
        } else if (arg == "--fps") {
            if (const char* v = value("--fps")) {
                auto n = ParseInteger(v);
                // The range is checked before the cast below, so narrowing to int cannot change
                // the number.
                if (!n || *n < 1 || *n > 1000)
                    a.error = "--fps needs a whole number from 1 to 1000";
                else
                    a.options.fps = static_cast<int>(*n);
            }
            if (a.headlessOnly.empty()) a.headlessOnly = "--fps";
        } else {
            a.error = "unknown option " + std::string(arg);
        }
        // Stopping here keeps the first error from being overwritten by a later one.
        if (!a.error.empty()) break;
    }
    return a;
}

// Runs one scripted visit and returns the exit status: 2 when the visit could not begin, 1 when
// the run failed, 0 when it held. The script, the resource store and the choice of fix source are
// checked before --fresh-prefs deletes anything, so a command refused by those checks leaves the
// preference file as it was.
int RunVisit(const Arguments& a) {
    auto loaded = LoadVisitScript(a.script);
    if (auto* err = std::get_if<VisitParseError>(&loaded)) {
        std::cerr << err->Text() << '\n';
        return 2;
    }
    if (!std::filesystem::is_directory(a.options.assets)) {
        std::cerr << "vesmara: no resource store at " << a.options.assets << '\n';
        return 2;
    }
    // gpsd is an optional, so a bare --gpsd counts as chosen even though its address is empty.
    if (!a.gpx.empty() && a.gpsd) {
        std::cerr << "vesmara: --gpx and --gpsd are two sources of fixes; choose one\n";
        return 2;
    }
    // The arguments are const, so the fix source is added to a copy. That copy is moved into the
    // host below and must not be read after that.
    HeadlessOptions options = a.options;
    options.gpx = a.gpx;
    options.speed = a.speed;
    options.gpsd = a.gpsd;
    if (a.freshPrefs) {
        // With an error_code, remove does not throw, and a preference file that does not exist yet
        // is no error.
        std::error_code ec;
        std::filesystem::remove(options.prefs, ec);
        // Only the outbox whose path derives from the preference file goes with it; one named by
        // --outbox is kept.
        if (options.outbox.empty()) std::filesystem::remove(OutboxPathFor(options.prefs), ec);
    }
    // Declared before the host, and so destroyed after it: the host is given this registry and
    // must not outlive it.
    Registry registry;
    RegisterGuideTypes(registry);
    HeadlessHost host(registry, TheGuideProbe(), std::move(options));
    // A constructor has no return value, so trouble with the source of fixes is asked for here,
    // before any of the script runs.
    if (!host.FeedError().empty()) {
        std::cerr << "vesmara: " << host.FeedError() << '\n';
        return 2;
    }
    VisitRunner runner(host, std::cerr);
    const bool ok = runner.Run(std::get<VisitScript>(loaded));
    // A script can end with the guide still running; it is stopped here, before the summary is
    // printed.
    if (host.Running()) host.Kill();
    if (!ok) {
        // Closes with a count such as "visit.txt: 1 failure" or "visit.txt: 3 failures".
        std::cerr << a.script << ": " << runner.Failures() << " failure"
                  << (runner.Failures() == 1 ? "" : "s") << '\n';
        return 1;
    }
    return 0;
}

// Opens the guide in a window and returns that run's result as the exit status. As in RunVisit,
// each refusal returns 2 and comes before the deletion of the preference file.
int RunDesktop(const Arguments& a) {
    // A visit's option is refused by name rather than ignored, so a forgotten --script does not
    // quietly open a window.
    if (!a.headlessOnly.empty()) {
        std::cerr << "vesmara: " << a.headlessOnly
                  << " is for a visit (--headless --script FILE)\n";
        return 2;
    }
    if (!a.gpx.empty() && a.gpsd) {
        std::cerr << "vesmara: --gpx and --gpsd are two sources of fixes; choose one\n";
        return 2;
    }
    if (!std::filesystem::is_directory(a.options.assets)) {
        std::cerr << "vesmara: no resource store at " << a.options.assets << '\n';
        return 2;
    }
    if (a.freshPrefs) {
        std::error_code ec;
        std::filesystem::remove(a.options.prefs, ec);
        if (a.options.outbox.empty()) std::filesystem::remove(OutboxPathFor(a.options.prefs), ec);
    }
    // The window has its own options type, filled field by field. A new setting meant for the
    // window must be copied here as well as read in Parse.
    DesktopOptions d;
    d.assets = a.options.assets;
    d.prefs = a.options.prefs;
    d.landscape = a.landscape;
    d.printFixes = a.printFixes;
    d.gpx = a.gpx;
    d.speed = a.speed;
    d.gpsd = a.gpsd;
    d.deployment = a.options.deployment;
    d.outbox = a.options.outbox;
    Registry registry;
    RegisterGuideTypes(registry);
    return RunDesktopGuide(registry, TheGuideProbe(), std::move(d));
}

}  // namespace

// The tool commands count only as the first word and have to be tested before Parse, which would
// call "plot" an unknown option. Each is passed argc - 1 and argv + 1, so its own name stands
// where a program's name would and its options start at index 1.
int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "plot") return RunPlotCommand(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "bake-panoramas")
        return RunBakePanoramasCommand(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "analytics")
        return RunAnalyticsCommand(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "make-site-screens")
        return RunMakeSiteScreensCommand(argc - 1, argv + 1);
    Arguments a = Parse(argc, argv);
    // Errors go before help: "--help --bogus" reports the unknown option and returns 2.
    if (!a.error.empty()) {
        std::cerr << "vesmara: " << a.error << "\n(see vesmara --help)\n";
        return 2;
    }
    if (a.help) {
        PrintUsage(std::cout);
        return 0;
    }
    // --script without --headless also starts a visit.
    if (a.headless || !a.script.empty()) {
        if (a.script.empty()) {
            std::cerr << "vesmara: --headless needs --script FILE\n";
            return 2;
        }
        return RunVisit(a);
    }
    return RunDesktop(a);
}
