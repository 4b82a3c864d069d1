/*
 * Runs the client program and reports it usable once its output contains the "ffmpeg version"
 * banner, ending the run as soon as the banner is seen. The run itself and the meaning of the
 * codes belong to runclient.
 */
#include "app/checkclient.h"

#include "encoder/clientpath.h"
#include "encoder/runclient.h"

namespace velmora
{

// Joins the previous chunk to this one so that a banner split across one chunk boundary is still
// found.
bool bannerSeen(std::string_view previous, std::string_view chunk)
{
    std::string joined;
    joined.reserve(previous.size() + chunk.size());
    joined.append(previous).append(chunk);
    return joined.find("ffmpeg version") != std::string::npos;
}

bool checkclient(std::string& code)
{
    const std::string program = clientpath();
    std::string previous;
    RunHooks hooks;
    // Cleared at each run's start, so no chunk of an earlier run takes part in the match.
    hooks.start = [&previous] { previous.clear(); };
    hooks.chunk = [&previous](const std::string& chunk, RunState& state) {
        if (bannerSeen(previous, chunk)) {
            state.result = true;
            state.endRun = true;
        } else {
            previous = chunk;
        }
    };
    return runclient(Command{{program}, program}, hooks, RunCodes{"001", "002", "003", "004"},
                     code);
}

} // namespace velmora
