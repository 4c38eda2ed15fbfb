// vesmara: the guide to the excavated sites of Vesmara.
//
//   vesmara --headless --script FILE [...]   a scripted visit on the headless host
//   vesmara --help
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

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

void PrintUsage(std::ostream& out) {
    out << "vesmara: the guide to the excavated sites of Vesmara\n"
           "\n"
           "usage:\n"
           "  vesmara --headless --script FILE [--trace OUT.jsonl] [--prefs FILE] [--assets DIR]\n"
           "          [--fps N] [--fresh-prefs] [--echo]\n"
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
           "  --fresh-prefs      delete the preference file before the visit\n"
           "  --assets DIR       the resource store (default: the source tree's assets)\n"
           "  --fps N            frames per second of the simulated clock (default 60)\n"
           "  --echo             print each screen change and log line as it happens\n"
           "\n"
           "visit scripts: one command a line, # starts a comment, \"double quotes\" group words\n"
        << VisitLanguageUsage();
}

struct Arguments {
    bool help = false;
    bool headless = false;
    bool freshPrefs = false;
    HeadlessOptions options;
    std::string script;
    std::string error;
};

Arguments Parse(int argc, char** argv) {
    Arguments a;
    a.options.assets = VESMARA_SOURCE_ASSETS;
    a.options.prefs = "vesmara-prefs.xml";
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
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
        } else if (arg == "--script") {
            if (const char* v = value("--script")) a.script = v;
        } else if (arg == "--trace") {
            if (const char* v = value("--trace")) a.options.trace = v;
        } else if (arg == "--prefs") {
            if (const char* v = value("--prefs")) a.options.prefs = v;
        } else if (arg == "--assets") {
            if (const char* v = value("--assets")) a.options.assets = v;
        } else if (arg == "--fps") {
            if (const char* v = value("--fps")) {
                auto n = ParseInteger(v);
                if (!n || *n < 1 || *n > 1000)
                    a.error = "--fps needs a whole number from 1 to 1000";
                else
                    a.options.fps = static_cast<int>(*n);
            }
        } else {
            a.error = "unknown option " + std::string(arg);
        }
        if (!a.error.empty()) break;
    }
    return a;
}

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
    if (a.freshPrefs) {
        std::error_code ec;
        std::filesystem::remove(a.options.prefs, ec);
    }
    Registry registry;
    RegisterGuideTypes(registry);
    HeadlessHost host(registry, TheGuideProbe(), a.options);
    VisitRunner runner(host, std::cerr);
    const bool ok = runner.Run(std::get<VisitScript>(loaded));
    if (host.Running()) host.Kill();
    if (!ok) {
        std::cerr << a.script << ": " << runner.Failures() << " failure"
                  << (runner.Failures() == 1 ? "" : "s") << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string_view(argv[1]) == "plot") return RunPlotCommand(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "bake-panoramas")
        return RunBakePanoramasCommand(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "analytics")
        return RunAnalyticsCommand(argc - 1, argv + 1);
    if (argc > 1 && std::string_view(argv[1]) == "make-site-screens")
        return RunMakeSiteScreensCommand(argc - 1, argv + 1);
    Arguments a = Parse(argc, argv);
    if (!a.error.empty()) {
        std::cerr << "vesmara: " << a.error << "\n(see vesmara --help)\n";
        return 2;
    }
    if (a.help) {
        PrintUsage(std::cout);
        return 0;
    }
    if (a.headless || !a.script.empty()) {
        if (a.script.empty()) {
            std::cerr << "vesmara: --headless needs --script FILE\n";
            return 2;
        }
        return RunVisit(a);
    }
    PrintUsage(std::cerr);
    return 2;
}
