// A stand-in for the encoder that tests install as client.exe. It follows the script found beside
// it (its own path as started, plus ".script"). It counts its starts in ".count" beside it, and the
// n-th start follows ".script.<n>" instead when that file exists, so that consecutive runs (a
// probe, its retry, a conversion) can behave differently. One command a line:
//   out TEXT          write TEXT to standard output (escapes: \n \r \t \0 \\ \xHH)
//   err TEXT          the same on standard error
//   repeat N TEXT     write TEXT N times to standard output, in one go
//   sleep MS          pause
//   drain             pause until the reader has taken everything written so far out of the pipe
//                     (so that the next write arrives as a read of its own)
//   args              write every argument on a line of its own, as "[argument]"
//   argsfile PATH     the same into the file PATH
//   pidfile PATH      write the process id to PATH
//   touch PATH        create PATH (a signal to the test)
//   output TEXT       write TEXT into the file named by the last argument (the output), as the
//                     encoder does with -y: created or emptied first
//   copytolast PATH   write the bytes of the file PATH into the file named by the last argument
//                     (as the encoder writes its output), or into descriptor N for "pipe:N"
//   waitfile PATH     pause until PATH exists
//   needinput         unless the file after "-i" exists, say so as ffmpeg does and end with 1
//   hang              never end
//   exit N            end with status N (the default at the end of the script is 0)
// A run that names an input after "-i" follows "<input>.probe-script" (the description run: "-i"
// and the input alone) or "<input>.convert-script" (any other run) when that file exists, before
// any of the above: the script goes with the file, however the runs of a batch interleave. When
// "<that script>.1" exists, the input's runs of that kind are counted in "<that script>.count" and
// the n-th follows "<that script>.<n>" when that exists, so that a probe and its retry can differ.
// Without a script it behaves as "exit 3".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace
{

std::string unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '0':
            out += '\0';
            break;
        case 'x':
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
            break;
        default:
            out += c;
        }
    }
    return out;
}

void writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n <= 0)
            std::exit(9);
        done += static_cast<std::size_t>(n);
    }
}

// Writes the output as ffmpeg would: "pipe:N" is an inherited descriptor, anything else a file.
void writeLast(const std::string& last, const std::string& bytes)
{
    if (last.starts_with("pipe:"))
        writeAll(std::atoi(last.c_str() + 5), bytes);
    else
        std::ofstream(last, std::ios::binary | std::ios::trunc) << bytes;
}

void pause(long ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string base = std::string(argv[0]) + ".script";
    long starts = 0;
    std::ifstream(std::string(argv[0]) + ".count") >> starts;
    ++starts;
    std::ofstream(std::string(argv[0]) + ".count", std::ios::trunc) << starts << '\n';
    std::ifstream script;
    for (int i = 1; i + 1 < argc && !script.is_open(); ++i) {
        if (std::string(argv[i]) != "-i")
            continue;
        const std::string own =
            std::string(argv[i + 1]) + (argc == 3 ? ".probe-script" : ".convert-script");
        if (std::ifstream(own + ".1")) {
            long runs = 0;
            std::ifstream(own + ".count") >> runs;
            std::ofstream(own + ".count", std::ios::trunc) << ++runs << '\n';
            script.open(own + "." + std::to_string(runs));
        }
        if (!script.is_open())
            script.open(own);
    }
    if (!script.is_open())
        script.open(base + "." + std::to_string(starts));
    if (!script.is_open())
        script.open(base);
    if (!script.is_open())
        return 3;
    std::string line;
    while (std::getline(script, line)) {
        const auto space = line.find(' ');
        const std::string verb = line.substr(0, space);
        const std::string rest =
            space == std::string::npos ? std::string() : line.substr(space + 1);
        if (verb == "out") {
            writeAll(1, unescape(rest));
        } else if (verb == "err") {
            writeAll(2, unescape(rest));
        } else if (verb == "repeat") {
            const auto gap = rest.find(' ');
            const long times = std::stol(rest.substr(0, gap));
            const std::string unit = unescape(rest.substr(gap + 1));
            std::string all;
            for (long i = 0; i < times; ++i)
                all += unit;
            writeAll(1, all);
        } else if (verb == "drain") {
            int pending = 0;
            while (::ioctl(1, FIONREAD, &pending) == 0 && pending > 0)
                pause(1);
            pause(50); // and give the reader time to hand the bytes on
        } else if (verb == "sleep") {
            pause(std::stol(rest));
        } else if (verb == "args") {
            for (int i = 1; i < argc; ++i)
                writeAll(1, std::string("[") + argv[i] + "]\n");
        } else if (verb == "argsfile") {
            std::ofstream file(rest);
            for (int i = 1; i < argc; ++i)
                file << '[' << argv[i] << "]\n";
        } else if (verb == "pidfile") {
            std::ofstream(rest) << ::getpid() << '\n';
        } else if (verb == "output") {
            writeLast(argv[argc - 1], unescape(rest));
        } else if (verb == "copytolast") {
            std::ifstream in(rest, std::ios::binary);
            writeLast(argv[argc - 1], std::string{std::istreambuf_iterator<char>(in), {}});
        } else if (verb == "touch") {
            std::ofstream{rest};
        } else if (verb == "waitfile") {
            while (::access(rest.c_str(), F_OK) != 0)
                pause(5);
        } else if (verb == "needinput") {
            for (int i = 1; i + 1 < argc; ++i) {
                if (std::string(argv[i]) == "-i" && ::access(argv[i + 1], F_OK) != 0) {
                    writeAll(2, std::string(argv[i + 1]) + ": No such file or directory\n");
                    return 1;
                }
            }
        } else if (verb == "hang") {
            for (;;)
                pause(1000);
        } else if (verb == "exit") {
            return std::atoi(rest.c_str());
        }
    }
    return 0;
}
