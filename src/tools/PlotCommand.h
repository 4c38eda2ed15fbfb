// `vesmara plot SITE [--track FILE.gpx] [--assets DIR] [--width PX] -o FILE.svg|FILE.png`: draws
// a site's geofences and model areas (see tools/SitePlot.h).
#pragma once

namespace vesmara {

// argv[0] is "plot". Exit status: 0 written, 1 the plot failed (unreadable track, unwritable
// output), 2 a usage error (on stderr, with the usage).
int RunPlotCommand(int argc, char** argv);

}  // namespace vesmara
