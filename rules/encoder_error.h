#pragma once

#include <string>
#include <string_view>

namespace velmora
{

// The end of the encoder's output, kept within a fixed size however long the encoder talks.
class OutputTail
{
public:
    static constexpr std::size_t limit = 4096;

    void add(std::string_view chunk);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// The encoder's own reason for a failure: of the last lines of its output, the last one that
// reads as an error ("x.wav: Permission denied", "Error closing file x.wav: No space left on
// device"). Progress records, the "Conversion failed!" line and the closing statistics are passed
// over. Empty when there is none.
std::string errorLine(std::string_view output);

// What an encoder that exits 0 can still print when its output could not be finished (a full
// disk, a lost device): the "Error writing trailer of ..." or "Error closing file ..." line, the
// last of them. Empty when there is none.
std::string unfinishedOutputLine(std::string_view output);

// The size of the encoded audio that the encoder's closing statistics give ("audio:157kB"), in
// bytes, rounded as printed; -1 when they are not there.
long long encodedAudioBytes(std::string_view output);

} // namespace velmora
