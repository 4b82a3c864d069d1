#include "encoder/checkclient.h"

#include "encoder/clientpath.h"
#include "encoder/encoder_version.h"
#include "encoder/runclient.h"

namespace velmora
{

bool bannerSeen(std::string_view previous, std::string_view chunk)
{
    std::string joined;
    joined.reserve(previous.size() + chunk.size());
    joined.append(previous).append(chunk);
    return joined.find("ffmpeg version") != std::string::npos;
}

std::string bannerVersion(std::string_view text)
{
    constexpr std::string_view marker = "ffmpeg version ";
    const auto at = text.find(marker);
    if (at == std::string_view::npos)
        return {};
    const std::string_view rest = text.substr(at + marker.size());
    // ffmpeg writes the version and what follows it in separate writes, so a read may end right
    // after it; the check does not wait for more.
    return std::string(rest.substr(0, rest.find_first_of(" \t\r\n")));
}

bool checkclient(std::string& code)
{
    const std::string program = clientpath();
    std::string previous;
    RunHooks hooks;
    hooks.start = [&previous] { previous.clear(); };
    hooks.chunk = [&previous](const std::string& chunk, RunState& state) {
        if (bannerSeen(previous, chunk)) {
            setEncoderVersion(bannerVersion(previous + chunk));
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
