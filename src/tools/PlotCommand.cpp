/*
 * Runs the plot command: one left-to-right pass over the arguments fills the plot options, the
 * site and the output path, and plot::PlotSite then does all the drawing and writing. The
 * arguments are checked before that call, so a usage error returns 2 with nothing drawn, while an
 * error text from PlotSite returns 1. On success the output path and the notes PlotSite collected
 * go to standard output.
 */
#include "tools/PlotCommand.h"

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/SitePlot.h"

namespace vesmara {

namespace {

constexpr const char* kUsage =
    "usage: vesmara plot SITE [--track FILE.gpx] [--assets DIR] [--width PX] -o FILE.svg|FILE.png\n"
    "\n"
    "Draws a site's near box, area rectangles and the site model's areas on the ground, with a\n"
    "scale bar, a north arrow and a legend.\n"
    "\n"
    "  SITE              Vesmara, Kanzeonji or Kyakukan (any case)\n"
    "  -o, --output FILE the plot; .svg or .png\n"
    "  --track FILE.gpx  a walked track, drawn with each entry into a geofence marked\n"
    "  --assets DIR      the resource store holding the site's screen (default: the source\n"
    "                    tree's assets)\n"
    "  --width PX        width of a PNG in pixels (default 1600)\n";

int Usage(const std::string& problem) {
    std::cerr << "vesmara plot: " << problem << "\n\n" << kUsage;
    return 2;
}

}  // namespace

int RunPlotCommand(int argc, char** argv) {
    plot::PlotOptions options;
    std::optional<std::string> site;
    std::optional<std::string> output;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it again. Whatever stands there is taken, even a word that begins with a dash.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "-o" || arg == "--output" || arg == "--track" || arg == "--assets" ||
            arg == "--width") {
            const std::optional<std::string> v = value();
            if (!v) return Usage(std::string(arg) + " needs a value");
            if (arg == "--track") {
                options.track = *v;
            } else if (arg == "--assets") {
                options.assets = *v;
            } else if (arg == "--width") {
                int n = 0;
                const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
                // The end check refuses trailing text: 1600px parses as 1600 but stops at the p.
                // The range is the one PlotSite enforces; testing it here makes a bad width a
                // usage error.
                if (ec != std::errc() || end != v->data() + v->size() || n < 200 || n > 10000)
                    return Usage("--width needs a whole number of pixels from 200 to 10000");
                options.pngWidth = n;
            } else {
                if (output) return Usage("only one output file");
                output = *v;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage("unknown option " + std::string(arg));
        } else if (!site) {
            site = std::string(arg);
        } else {
            return Usage("only one site, not also " + std::string(arg));
        }
    }
    if (!site) return Usage("which site? Vesmara, Kanzeonji or Kyakukan");
    // Only tests the name, as PlotSite parses it again. Without this an unknown site would come
    // back as a plot failure, status 1 instead of 2.
    if (!plot::ParseSite(*site))
        return Usage("unknown site \"" + *site + "\": one of Vesmara, Kanzeonji, Kyakukan");
    if (!output) return Usage("no output file (-o FILE.svg or -o FILE.png)");

    std::vector<std::string> notes;
    const std::string error = plot::PlotSite(*site, options, *output, &notes);
    if (!error.empty()) {
        std::cerr << "vesmara plot: " << error << '\n';
        return 1;
    }
    std::cout << "wrote " << *output << '\n';
    for (const std::string& note : notes) std::cout << "  " << note << '\n';
    return 0;
}

}  // namespace vesmara
