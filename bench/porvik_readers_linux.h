#pragma once

#include <string>
#include <vector>

#include "latency_figures.h"

// Porvik on one hidraw node, as the benchmark beside hidapi measures it.
namespace ours {

// The Linux program (CPorvikDlg on Qt's offscreen platform, the hidraw port) in this process:
// once its dialog has connected the board it says "ready" and answers a StreamSession, counting
// the reports that its reader has read; "quit" closes it.
int RunProgramStream(int argc, char* argv[]);

// `count` round trips over the device link, as porvik-cli makes them: "v" sent, then the texts
// the reader delivers taken until the version reply; each in microseconds, whole and to the
// return of the send. Empty when the node could not be opened or a reply did not come within 1 s.
SplitTimes LinkRoundTrips(const std::string& node, int count);

}  // namespace ours
