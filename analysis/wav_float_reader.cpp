/*
 * Turns a WAV byte stream that arrives in pieces of any size into callbacks of whole interleaved
 * float frames. While the header is incomplete, append collects bytes in pending_ and parseHeader
 * walks the RIFF chunks up to "data". There it checks for 32-bit float samples and lets the header
 * callback accept or refuse the rate and channel count. After that, pending_ holds only the bytes
 * of a frame split between two appends. fail empties it, and every later append returns false.
 */
#include "analysis/wav_float_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace velmora
{

namespace
{

// Reads four bytes as a little-endian number whatever the host's byte order; the top byte is
// widened before its shift so that it cannot overflow an int.
std::uint32_t le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return u[0] | (u[1] << 8) | (u[2] << 16) | (static_cast<std::uint32_t>(u[3]) << 24);
}

std::uint16_t le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(u[0] | (u[1] << 8));
}

// No encoder writes a WAV header this long; a chunk that claims more is refused before it is held.
constexpr std::size_t longestHeader = 1 << 20;

} // namespace

WavFloatReader::WavFloatReader(Header header, Frames frames)
    : header_(std::move(header)), frames_(std::move(frames))
{
}

// True both while more bytes are needed and once the header is done, with started_ telling the two
// apart; false only after fail has run.
bool WavFloatReader::parseHeader()
{
    // RIFF, size, WAVE, then chunks up to "data", whose size a pipe leaves unknown.
    if (pending_.size() < 12)
        return true;
    if (pending_.compare(0, 4, "RIFF") != 0 || pending_.compare(8, 4, "WAVE") != 0)
        return fail("the analysis stream is not a WAV stream");
    std::size_t at = 12;
    bool haveFormat = false;
    int bits = 0, tag = 0;
    // Each call walks again from offset 12, so chunks read on an earlier call are read again and
    // the format fields are set anew.
    while (at + 8 <= pending_.size()) {
        const std::string id = pending_.substr(at, 4);
        const std::uint32_t size = le32(&pending_[at + 4]);
        if (id == "data") {
            // Tag 3 is IEEE float and 0xFFFE the extensible format; for the latter only the 32-bit
            // width is checked, not the subformat.
            if (!haveFormat || bits != 32 || (tag != 3 && tag != 0xFFFE) || channels_ <= 0 ||
                rate_ <= 0)
                return fail("the analysis stream does not hold 32-bit float samples");
            std::string why;
            if (header_ && !header_(rate_, channels_, why))
                return fail(why);
            started_ = true;
            pending_.erase(0, at + 8);
            return true;
        }
        // RIFF pads an odd-sized chunk to an even length: a chunk of 17 bytes takes 18.
        const std::size_t padded = std::size_t{size} + (size & 1u);
        // Tested before the bytes are all in, so an oversized claim fails at once rather than
        // waiting for up to 4 GB to arrive.
        if (at + 8 + padded > longestHeader)
            return fail("the analysis stream's WAV header claims a chunk of " +
                        std::to_string(size) + " bytes; a header is at most " +
                        std::to_string(longestHeader) + " bytes");
        if (at + 8 + padded > pending_.size())
            return true; // the chunk is not all in yet
        if (id == "fmt ") {
            if (size < 16)
                return fail("the analysis stream's format chunk is too short");
            tag = le16(&pending_[at + 8]);
            channels_ = le16(&pending_[at + 10]);
            // Offsets count the 8-byte chunk header: the tag is at 8, channels at 10, rate at 12,
            // and bits per sample at 22.
            rate_ = static_cast<int>(le32(&pending_[at + 12]));
            bits = le16(&pending_[at + 22]);
            haveFormat = true;
        }
        at += 8 + padded;
    }
    return true;
}

bool WavFloatReader::fail(std::string why)
{
    failed_ = true;
    error_ = std::move(why);
    pending_.clear();
    // Gives back the memory of a held header, which can reach longestHeader bytes.
    pending_.shrink_to_fit();
    return false;
}

bool WavFloatReader::append(const char* data, std::size_t size)
{
    if (failed_)
        return false;
    if (!started_) {
        pending_.append(data, size);
        if (!parseHeader())
            return false;
        if (!started_)
            return true;
        // What followed the header is sample data.
        std::string rest;
        // Swapping leaves pending_ empty, so the recursive call takes the frame path with no
        // partial frame waiting.
        rest.swap(pending_);
        return append(rest.data(), rest.size());
    }
    // For stereo this is 2 × 4 = 8 bytes; channels_ is above 0 here because the header check
    // refused 0.
    const std::size_t frameBytes = static_cast<std::size_t>(channels_) * sizeof(float);
    std::size_t used = 0;
    if (!pending_.empty()) {
        // Finishes a split frame first: with 3 bytes pending and 20 arriving, 5 complete it, 1
        // whole frame follows and 7 bytes are kept.
        const std::size_t need = std::min(frameBytes - pending_.size(), size);
        pending_.append(data, need);
        used = need;
        if (pending_.size() < frameBytes)
            return true;
        buffer_.resize(static_cast<std::size_t>(channels_));
        std::memcpy(buffer_.data(), pending_.data(), frameBytes);
        frames_(buffer_.data(), 1);
        pending_.clear();
    }
    const std::size_t whole = (size - used) / frameBytes;
    if (whole > 0) {
        // Copied out: the bytes need not be aligned for floats.
        buffer_.resize(whole * static_cast<std::size_t>(channels_));
        std::memcpy(buffer_.data(), data + used, whole * frameBytes);
        frames_(buffer_.data(), whole);
        used += whole * frameBytes;
    }
    pending_.append(data + used, size - used);
    return true;
}

} // namespace velmora
