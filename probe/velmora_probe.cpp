// velmora-probe: describes one file after another exactly as `ffmpeg -i <file>` would, from one
// long-lived process linked with the same libraries that ffmpeg uses. Starting ffmpeg costs far
// more than describing a short file, and the description is printed by those libraries anyway;
// what ffmpeg itself adds (its open sequence, its own lines, its log callback) is done here the
// way ffmpeg 5.1 does it. A hostile file that crashes or hangs the libraries takes only this
// process with it.
//
// Requests, answers and the hello are described in encoder/probe_protocol.h.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include "encoder/probe_protocol.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

using velmora::probe_protocol::recordLimit;

// What ffmpeg's log callback (libavutil's default one, with the AV_LOG_SKIP_REPEATED that ffmpeg
// sets) would write to standard error, collected instead. Its state (the line before, the count
// of repeats, whether the next message starts a line) starts afresh for every file, as in a new
// ffmpeg process once its banner is out.
class LogCollector
{
public:
    void reset()
    {
        const std::lock_guard lock(mutex_);
        printPrefix_ = 1;
        repeats_ = 0;
        previous_.clear();
        text_.clear();
    }

    std::string take()
    {
        const std::lock_guard lock(mutex_);
        return std::move(text_);
    }

    void add(void* context, int level, const char* format, va_list arguments)
    {
        if (level >= 0)
            level &= 0xff;       // the colour bits
        if (level > AV_LOG_INFO) // ffmpeg's level unless told otherwise
            return;
        const std::lock_guard lock(mutex_);

        // The default callback compares lines cut to its buffer of 1024 bytes, and prints them
        // whole.
        va_list again;
        va_copy(again, arguments);
        const int prefixBefore = printPrefix_;
        char line[1024];
        const int length = av_log_format_line2(context, level, format, arguments, line, sizeof line,
                                               &printPrefix_);
        std::string whole;
        if (length >= static_cast<int>(sizeof line)) {
            whole.resize(static_cast<std::size_t>(length) + 1);
            int prefix = prefixBefore;
            av_log_format_line2(context, level, format, again, whole.data(),
                                static_cast<int>(whole.size()), &prefix);
            whole.resize(static_cast<std::size_t>(length));
        } else if (length > 0) {
            whole.assign(line, static_cast<std::size_t>(length));
        } else {
            line[0] = '\0';
        }
        va_end(again);

        const std::string_view compared(line);
        if (printPrefix_ && !compared.empty() && compared.back() != '\r' && compared == previous_) {
            ++repeats_;
            return;
        }
        if (repeats_ > 0) {
            append("    Last message repeated " + std::to_string(repeats_) + " times\n");
            repeats_ = 0;
        }
        previous_ = compared;
        sanitize(whole);
        append(whole);
    }

private:
    // Control characters other than backspace, tab and the line breaks become '?', as libavutil
    // prints them.
    static void sanitize(std::string& text)
    {
        for (char& c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x08 || (byte > 0x0D && byte < 0x20))
                c = '?';
        }
    }

    // Past the limit the program takes no more; one byte more tells it so.
    void append(std::string_view text)
    {
        if (text_.size() <= recordLimit)
            text_.append(text.substr(0, recordLimit + 1 - text_.size()));
    }

    std::mutex mutex_;
    int printPrefix_ = 1;
    int repeats_ = 0;
    std::string previous_;
    std::string text_;
};

LogCollector collector;

void collect(void* context, int level, const char* format, va_list arguments)
{
    collector.add(context, level, format, arguments);
}

// ffmpeg's interrupt callback, which says stop only after a signal.
int noInterrupt(void*)
{
    return 0;
}

// fftools' print_error.
void printError(const char* filename, int error)
{
    char text[128];
    const char* shown = text;
    if (av_strerror(error, text, sizeof text) < 0)
        shown = std::strerror(AVUNERROR(error));
    av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", filename, shown);
}

// What ffmpeg's add_input_streams does to a stream's parameters: they go through a decoder
// context and back, an audio stream without a channel layout getting the default one for its
// channel count (which av_dump_format then names).
bool adoptStream(AVStream* stream, int fileIndex)
{
    stream->discard = AVDISCARD_ALL;
    AVCodecParameters* parameters = stream->codecpar;
    AVCodecContext* context = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
    if (context == nullptr) {
        av_log(nullptr, AV_LOG_ERROR, "Error allocating the decoder context.\n");
        return false;
    }
    bool adopted = avcodec_parameters_to_context(context, parameters) >= 0;
    if (adopted && parameters->codec_type == AVMEDIA_TYPE_AUDIO &&
        context->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        av_channel_layout_default(&context->ch_layout, context->ch_layout.nb_channels);
        if (context->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
            char name[256];
            av_channel_layout_describe(&context->ch_layout, name, sizeof name);
            av_log(nullptr, AV_LOG_WARNING, "Guessed Channel Layout for Input Stream #%d.%d : %s\n",
                   fileIndex, stream->index, name);
        }
    }
    adopted = adopted && avcodec_parameters_from_context(parameters, context) >= 0;
    if (!adopted)
        av_log(nullptr, AV_LOG_ERROR, "Error initializing the decoder context.\n");
    avcodec_free_context(&context);
    return adopted;
}

// ffmpeg's open_input_file with no options, then the end of its main() without an output.
// Returns whether the file opened.
bool describe(const char* filename)
{
    AVFormatContext* input = avformat_alloc_context();
    if (input == nullptr) {
        printError(filename, AVERROR(ENOMEM));
        return false;
    }
    input->flags |= AVFMT_FLAG_NONBLOCK;
    input->interrupt_callback.callback = noInterrupt;

    AVDictionary* formatOptions = nullptr;
    av_dict_set(&formatOptions, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    const int opened = avformat_open_input(&input, filename, nullptr, &formatOptions);
    if (opened < 0) {
        av_dict_free(&formatOptions);
        printError(filename, opened);
        if (opened == AVERROR_PROTOCOL_NOT_FOUND)
            av_log(nullptr, AV_LOG_ERROR, "Did you mean file:%s?\n", filename);
        return false;
    }
    av_dict_set(&formatOptions, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    if (const AVDictionaryEntry* unused =
            av_dict_get(formatOptions, "", nullptr, AV_DICT_IGNORE_SUFFIX)) {
        av_log(nullptr, AV_LOG_FATAL, "Option %s not found.\n", unused->key);
        av_dict_free(&formatOptions);
        avformat_close_input(&input);
        return true;
    }
    av_dict_free(&formatOptions);

    // One (empty) option set per stream known so far, as ffmpeg hands them over; none at all
    // for a file whose streams are found only while reading.
    const unsigned streams = input->nb_streams;
    AVDictionary** streamOptions = nullptr;
    if (streams > 0) {
        streamOptions = static_cast<AVDictionary**>(av_calloc(streams, sizeof *streamOptions));
        if (streamOptions == nullptr) {
            av_log(nullptr, AV_LOG_ERROR, "Could not alloc memory for stream options.\n");
            avformat_close_input(&input);
            return true;
        }
    }
    const int found = avformat_find_stream_info(input, streamOptions);
    for (unsigned i = 0; i < streams; ++i)
        av_dict_free(&streamOptions[i]);
    av_freep(&streamOptions);
    if (found < 0) {
        av_log(nullptr, AV_LOG_FATAL, "%s: could not find codec parameters\n", filename);
        if (input->nb_streams == 0) {
            avformat_close_input(&input);
            return true;
        }
    }

    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (!adoptStream(input->streams[i], 0)) {
            avformat_close_input(&input);
            return true;
        }
    }
    av_dump_format(input, 0, filename, 0);
    av_log(nullptr, AV_LOG_FATAL, "At least one output file must be specified\n");
    // ffmpeg closes its input on the way out, after that line.
    avformat_close_input(&input);
    return true;
}

std::string version(unsigned value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%2d.%3d.%3d", static_cast<int>(AV_VERSION_MAJOR(value)),
                  static_cast<int>(AV_VERSION_MINOR(value)),
                  static_cast<int>(AV_VERSION_MICRO(value)));
    return text;
}

bool writeRecord(int fd, std::string_view kind, std::string_view text)
{
    return velmora::probe_protocol::sendWhole(fd,
                                              velmora::probe_protocol::header(kind, text.size())) &&
           velmora::probe_protocol::sendWhole(fd, text);
}

// The requests: paths, each ended by a zero byte.
class Requests
{
public:
    explicit Requests(int fd) : fd_(fd) {}

    // False at the end of the input: the program has gone.
    bool next(std::string& path)
    {
        for (;;) {
            const std::size_t zero = buffer_.find('\0');
            if (zero != std::string::npos) {
                path.assign(buffer_, 0, zero);
                buffer_.erase(0, zero + 1);
                return true;
            }
            char chunk[4096];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_;
    std::string buffer_;
};

} // namespace

int main()
{
    // Requests and answers keep descriptors of their own, and 0, 1 and 2 lead nowhere: whatever a
    // library prints by itself cannot get into an answer, and a file named /dev/stdin reads
    // nothing, as it does for the encoder the program starts.
    const int requests = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    const int answers = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (requests < 0 || answers < 0 || null < 0)
        return 1;
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
        ::dup2(null, fd);
    ::close(null);
    // The program starts it with every signal blocked (none of its handlers may run in the child
    // before exec); a program that has gone shows as a failed write.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    av_log_set_flags(AV_LOG_SKIP_REPEATED);
    av_log_set_callback(collect);
    avformat_network_init();

    const velmora::EncoderLibraries libraries{version(avutil_version()), version(avcodec_version()),
                                              version(avformat_version()),
                                              avformat_configuration()};
    if (!writeRecord(answers, velmora::probe_protocol::helloKind,
                     velmora::probe_protocol::helloText(libraries)))
        return 1;

    Requests input(requests);
    std::string path;
    while (input.next(path)) {
        collector.reset();
        // ffmpeg reads "-" as its standard input.
        const bool opened = describe(path == "-" ? "pipe:" : path.c_str());
        const std::string text = collector.take();
        if (!writeRecord(answers,
                         opened ? velmora::probe_protocol::describedKind
                                : velmora::probe_protocol::failedKind,
                         text))
            break;
    }
    avformat_network_deinit();
    return 0;
}
