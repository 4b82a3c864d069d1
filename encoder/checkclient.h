#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace velmora
{

// True when the encoder's banner stands in the previous chunk joined with the current one, so
// that a banner the pipe split across two reads is still found.
bool bannerSeen(std::string_view previous, std::string_view chunk);

// The version that a banner in `text` names: the word after "ffmpeg version", up to a blank or
// the text's end; empty without a banner.
std::string bannerVersion(std::string_view text);

// Starts the encoder with no arguments and returns true as soon as its banner has been seen.
// On a failure to run it, `code` receives "001" to "004"; an encoder that ends without the banner
// leaves `code` untouched. The version that the banner names becomes encoderVersion().
bool checkclient(std::string& code);

class ClientRun;

// checkclient in two halves, for a start-up that builds its windows while the encoder starts:
// start() starts the encoder and returns at once; finish() waits for the banner and answers as
// checkclient does. The encoder still running when the object goes is ended.
class ClientCheck
{
public:
    ClientCheck();
    ~ClientCheck();
    ClientCheck(const ClientCheck&) = delete;
    ClientCheck& operator=(const ClientCheck&) = delete;

    void start();
    // After start(), once: as checkclient(code).
    bool finish(std::string& code);

private:
    std::unique_ptr<ClientRun> run_;
    bool started_ = false;
    std::string startCode_; // why the encoder could not be started
    std::string previous_;  // the chunk before the current one
};

} // namespace velmora
