/*
 * Finds the banner at the head of an encoder's description, reads the library versions out of it,
 * and keeps the last banner for each encoder location in one map under one mutex.
 * recordEncoderBanner cuts the banner with bannerOf before it takes the lock. encoderBanner
 * returns a copy under the same lock, so a caller never holds the stored string.
 */
#include "encoder/encoder_banner.h"

#include <map>
#include <mutex>

namespace velmora
{

namespace
{

constexpr std::string_view firstLine = "ffmpeg version ";
constexpr std::string_view indent = "  ";

std::mutex mutex;
std::map<std::string, std::string> banners;

} // namespace

std::string bannerOf(std::string_view description)
{
    if (!description.starts_with(firstLine))
        return {};
    std::size_t end = description.find('\n');
    // Walks the text one line break at a time. The banner ends at the first break whose next line
    // does not start with two blanks: for "ffmpeg version 5\n  built\nInput", that is the break
    // after "built", and the result keeps that break.
    while (end != std::string_view::npos) {
        const std::string_view rest = description.substr(end + 1);
        // A text read while it is written may stop inside the next line's indent: whether that
        // line is the banner's is known only once it has more than a blank.
        if (rest.size() < indent.size() && indent.starts_with(rest))
            return {};
        if (!rest.starts_with(indent))
            return std::string(description.substr(0, end + 1));
        end = description.find('\n', end + 1);
    }
    // The text ran out while still inside indented lines, so there is no line after the banner yet
    // and the banner may still be incomplete.
    return {};
}

EncoderLibraries bannerLibraries(std::string_view banner)
{
    EncoderLibraries libraries;
    constexpr std::string_view configuration = "  configuration: ";
    constexpr std::string_view runtime = " / ";
    while (!banner.empty()) {
        const std::size_t end = banner.find('\n');
        const std::string_view line = banner.substr(0, end);
        banner = end == std::string_view::npos ? std::string_view() : banner.substr(end + 1);

        if (line.starts_with(configuration)) {
            libraries.configuration = line.substr(configuration.size());
            continue;
        }
        // rfind takes the last " / ", the runtime version. For "  libavutil      57. 28.100 / 57.
        // 28.100", the name is "libavutil" and the version is "57. 28.100".
        const std::size_t slash = line.rfind(runtime);
        if (!line.starts_with(indent) || slash == std::string_view::npos)
            continue;
        // The name runs from the indent to the next blank. When there is no blank, find gives npos
        // and the substring takes the rest of the line.
        const std::string_view name =
            line.substr(indent.size(), line.find(' ', indent.size()) - indent.size());
        const std::string_view version = line.substr(slash + runtime.size());
        if (name == "libavutil")
            libraries.avutil = version;
        else if (name == "libavcodec")
            libraries.avcodec = version;
        else if (name == "libavformat")
            libraries.avformat = version;
    }
    return libraries;
}

void recordEncoderBanner(const std::string& clientpath, std::string_view description)
{
    std::string banner = bannerOf(description);
    if (banner.empty())
        return;
    const std::lock_guard lock(mutex);
    banners[clientpath] = std::move(banner);
}

std::string encoderBanner(const std::string& clientpath)
{
    const std::lock_guard lock(mutex);
    const auto found = banners.find(clientpath);
    return found == banners.end() ? std::string() : found->second;
}

} // namespace velmora
