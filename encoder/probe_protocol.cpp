/*
 * Parses what the helper sends: readHeader classifies the bytes received so far as an incomplete,
 * complete, malformed or oversized record header, and readHello turns a hello record's text into
 * the helper's library versions and configuration. A reader calls readHeader on its buffer until
 * it is complete, then takes `length` bytes starting at offset `size`.
 */
#include "encoder/probe_protocol.h"

#include <charconv>

namespace velmora::probe_protocol
{

namespace
{

// Longer than any header the helper writes ("described " and eight digits); a stream of bytes
// without a line break is not a header.
constexpr std::size_t headerLimit = 32;

} // namespace

Header readHeader(std::string_view received)
{
    Header header;
    const std::size_t end = received.find('\n');
    // With no line break yet the header is still incomplete, unless more than headerLimit bytes
    // have already arrived.
    if (end == std::string_view::npos) {
        if (received.size() > headerLimit)
            header.state = Header::State::malformed;
        return header;
    }
    // From here every early return reports malformed.
    header.state = Header::State::malformed;
    const std::string_view line = received.substr(0, end);
    const std::size_t blank = line.find(' ');
    if (end > headerLimit || blank == std::string_view::npos)
        return header;
    const std::string_view kind = line.substr(0, blank);
    const std::string_view digits = line.substr(blank + 1);
    if (kind != helloKind && kind != describedKind && kind != failedKind)
        return header;
    // Only plain decimal digits pass; leading zeros are allowed, so "failed 007" gives a length of
    // 7.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return header;
    std::size_t length = 0;
    const auto [last, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), length);
    // A value too large for size_t, or above recordLimit (for example "described 9000000"), is
    // reported as tooLarge, not malformed.
    if (error == std::errc::result_out_of_range || (error == std::errc() && length > recordLimit)) {
        header.state = Header::State::tooLarge;
        return header;
    }
    if (error != std::errc() || last != digits.data() + digits.size())
        return header;
    header.state = Header::State::complete;
    header.kind = kind;
    header.length = length;
    // The size includes the line break: "hello 42\n" gives a size of 9 and a length of 42.
    header.size = end + 1;
    return header;
}

std::optional<EncoderLibraries> readHello(std::string_view text)
{
    EncoderLibraries libraries;
    std::string* const fields[] = {&libraries.avutil, &libraries.avcodec, &libraries.avformat,
                                   &libraries.configuration};
    constexpr std::string_view names[] = {"libavutil ", "libavcodec ", "libavformat ",
                                          "configuration "};
    // The four lines must come in this fixed order, each ending in a line break.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos || !text.starts_with(names[i]))
            return std::nullopt;
        *fields[i] = text.substr(names[i].size(), end - names[i].size());
        text.remove_prefix(end + 1);
    }
    // Trailing text is rejected; the configuration may be empty, the library versions may not.
    if (!text.empty() || libraries.avutil.empty() || libraries.avcodec.empty() ||
        libraries.avformat.empty())
        return std::nullopt;
    return libraries;
}

} // namespace velmora::probe_protocol
