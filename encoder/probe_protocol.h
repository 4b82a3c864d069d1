#pragma once

// How the program and its probe helper (velmora-probe) talk. The program writes paths, each
// ended by a zero byte, to the helper's standard input. The helper answers on its standard
// output with records: a header line "<kind> <length>\n", then <length> bytes. Its first record,
// before any request, is a hello naming its libraries; then one record per path: the text that
// `ffmpeg -i <path>` prints after its banner, as "described" when the file opened and "failed"
// when it did not.
//
// The inline parts are shared with the helper, which links none of the program's libraries.

#include "encoder/encoder_banner.h"

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sys/socket.h>
#include <unistd.h>

namespace velmora::probe_protocol
{

inline constexpr std::string_view helloKind = "hello";
inline constexpr std::string_view describedKind = "described";
inline constexpr std::string_view failedKind = "failed";

// The longest record the program takes, as much as the probe keeps of a description: a helper
// that announces more is ended, and the file is described by the encoder instead.
inline constexpr std::size_t recordLimit = 8u << 20;

// Writes the whole of `data` to the other side, through interruptions. False once it takes no
// more: on the program's socket, MSG_NOSIGNAL makes a reader that has gone a failed write, not a
// signal. The helper run by hand may write to a pipe instead.
inline bool sendWhole(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK)
            n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

inline std::string header(std::string_view kind, std::size_t length)
{
    std::string line(kind);
    line += ' ';
    line += std::to_string(length);
    line += '\n';
    return line;
}

// The hello's text: one "name value" line per library, then the configuration.
inline std::string helloText(const EncoderLibraries& libraries)
{
    return "libavutil " + libraries.avutil + "\nlibavcodec " + libraries.avcodec +
           "\nlibavformat " + libraries.avformat + "\nconfiguration " + libraries.configuration +
           "\n";
}

// The reading of a record's header from the start of what has been received.
struct Header {
    enum class State {
        incomplete, // no line break yet
        complete,
        malformed, // not "<known kind> <decimal length>\n"
        tooLarge,  // longer than recordLimit
    };
    State state = State::incomplete;
    std::string kind;
    std::size_t length = 0; // of the text after the header line
    std::size_t size = 0;   // of the header line, its line break included
};
Header readHeader(std::string_view received);

// The libraries a hello names; nothing when the text is not a hello.
std::optional<EncoderLibraries> readHello(std::string_view text);

} // namespace velmora::probe_protocol
