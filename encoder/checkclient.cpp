/*
 * Checks that the encoder program starts and prints an ffmpeg banner, and records the version the
 * banner names. ClientCheck::start runs the program with hooks that scan its output chunk by
 * chunk, and a banner ends the run with a true result. finish then collects the outcome, or the
 * start's own code when the program could not be started. checkclient does both steps in one call.
 */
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
    // The previous chunk is joined to the new one so that a marker split between two reads is
    // still found.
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

ClientCheck::ClientCheck() : run_(std::make_unique<ClientRun>()) {}

ClientCheck::~ClientCheck() = default;

void ClientCheck::start()
{
    const std::string program = clientpath();
    RunHooks hooks;
    hooks.start = [this] { previous_.clear(); };
    hooks.chunk = [this](const std::string& chunk, RunState& state) {
        if (bannerSeen(previous_, chunk)) {
            setEncoderVersion(bannerVersion(previous_ + chunk));
            state.result = true;
            state.endRun = true;
        } else {
            previous_ = chunk;
        }
    };
    started_ = run_->start(Command{{program}, program}, hooks, RunCodes{"001", "002", "003", "004"},
                           startCode_);
}

bool ClientCheck::finish(std::string& code)
{
    if (!started_) {
        code = startCode_;
        return false;
    }
    started_ = false;
    return run_->finish(code);
}

bool checkclient(std::string& code)
{
    ClientCheck check;
    check.start();
    return check.finish(code);
}

} // namespace velmora
