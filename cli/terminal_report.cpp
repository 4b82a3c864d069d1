#include "cli/terminal_report.h"

#include "cli/terminal_text.h"
#include "rules/time_left.h"

#include <algorithm>

#include <sys/ioctl.h>
#include <unistd.h>

namespace velmora
{

namespace
{

// The path's middle gives way, so that its start and the file's name stay in sight. Cut at
// character boundaries of UTF-8, counting one column per character.
std::string elided(const std::string& text, int width)
{
    std::vector<std::size_t> starts; // where each character begins
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    }
    const int count = static_cast<int>(starts.size());
    if (count <= width)
        return text;
    if (width < 4)
        return text.substr(0, starts[static_cast<std::size_t>(std::max(width, 0))]);
    const int tail = (width - 3) / 2;
    const int head = width - 3 - tail;
    return text.substr(0, starts[static_cast<std::size_t>(head)]) + "..." +
           text.substr(starts[static_cast<std::size_t>(count - tail)]);
}

} // namespace

std::string progressLine(const BatchView& view, int files, int gaugeMaximum, double elapsed,
                         int width)
{
    const int percent = gaugeMaximum > 0 ? view.gauge * 100 / gaugeMaximum : 0;
    const std::optional<double> left = secondsLeft(elapsed, view.audio);
    std::string line = "[" + std::to_string(view.done) + "/" + std::to_string(files) + "] " +
                       std::to_string(percent) + "% " +
                       (left ? "about " + clockOf(*left) + " left" : std::string("estimating..."));
    if (!view.path.empty())
        line += "  " + elided(view.path, width - 1 - static_cast<int>(line.size()) - 2);
    return line;
}

std::string fileLine(int row, int files, const FileOutcome& outcome)
{
    const std::string count = "[" + std::to_string(row + 1) + "/" + std::to_string(files) + "] ";
    if (outcome.state == FileOutcome::State::converted)
        return count + "converted " + outcome.input + " -> " + outcome.output;
    std::string line = count + stateName(outcome.state) + " " + outcome.input;
    if (!outcome.message.empty())
        line += ": " + outcome.message;
    return line;
}

int terminalWidth(std::FILE* file)
{
    winsize size{};
    if (::ioctl(::fileno(file), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

TerminalReport::TerminalReport(std::FILE* out, std::FILE* err, bool terminal, int files)
    : out_(out), err_(err), terminal_(terminal), files_(files)
{
    clock_.start();
}

void TerminalReport::show(const BatchView& view)
{
    last_ = view;
    if (!terminal_)
        return;
    const double elapsed = static_cast<double>(clock_.elapsed()) / 1000;
    const std::string line =
        progressLine(view, files_, gaugeMaximum(), elapsed, terminalWidth(out_));
    // Back to the line's start, the line, and the rest of the old one erased.
    std::fprintf(out_, "\r%s\033[K", escapedForTerminal(line).c_str());
    std::fflush(out_);
    lineShown_ = true;
}

void TerminalReport::fileEnded(int row, const FileOutcome& outcome)
{
    ++ended_;
    if (terminal_)
        return;
    std::fprintf(out_, "%s\n", fileLine(row, files_, outcome).c_str());
    std::fflush(out_);
}

void TerminalReport::failed(const std::string& path, const std::string& text,
                            const std::string& detail)
{
    // As the window's message: the file, the failure, and the encoder's own reason on a line of
    // its own.
    message(path + "\n" + text + (detail.empty() ? std::string() : "\n" + detail));
}

void TerminalReport::message(const std::string& text)
{
    clearLine();
    // Where the messages go to a terminal, it shows the progress line too.
    const std::string shown = terminal_ ? escapedForTerminal(text, true) : text;
    std::fprintf(err_, "%s\n", shown.c_str());
    std::fflush(err_);
}

void TerminalReport::finish()
{
    if (!lineShown_)
        return;
    // The batch's shown state lags its end by up to a showing: the line ends on the files that
    // did end, all of them at 100%.
    BatchView end = last_;
    end.done = ended_;
    if (ended_ == files_)
        end.gauge = gaugeMaximum();
    show(end);
    std::fputs("\n", out_);
    std::fflush(out_);
    lineShown_ = false;
}

void TerminalReport::clearLine()
{
    if (!lineShown_)
        return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    lineShown_ = false;
}

} // namespace velmora
