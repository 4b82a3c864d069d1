#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace velmora
{

// Reads a WAV stream of 32-bit float samples as the encoder writes it to a pipe (sizes unknown)
// and hands on whole frames. The header is held until it is complete, up to 1 MB; a longer one
// fails the stream.
class WavFloatReader
{
public:
    // Called once the header is in; returning false (with a reason) fails the stream.
    using Header = std::function<bool(int rate, int channels, std::string& why)>;
    // Interleaved samples, whole frames.
    using Frames = std::function<void(const float* samples, std::size_t frames)>;

    WavFloatReader(Header header, Frames frames);

    // False once the stream is not what was asked for (no RIFF/WAVE, not 32-bit float).
    bool append(const char* data, std::size_t size);
    bool failed() const { return failed_; }
    // Why the stream failed, for the person.
    const std::string& error() const { return error_; }
    bool hasHeader() const { return started_; }
    int sampleRate() const { return rate_; }
    int channels() const { return channels_; }

private:
    bool parseHeader();
    bool fail(std::string why);

    Header header_;
    Frames frames_;
    std::string pending_; // header bytes, then a partial frame
    std::vector<float> buffer_;
    bool started_ = false;
    int rate_ = 0;
    int channels_ = 0;
    bool failed_ = false;
    std::string error_;
};

} // namespace velmora
