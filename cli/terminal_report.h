#pragma once

#include "batch/batch_report.h"

#include <QElapsedTimer>

#include <cstdio>
#include <string>

namespace velmora
{

// The progress line on a terminal: files done of the total, the share done, the time left and
// the file being worked on, "[3/10] 30% about 0:01:20 left  /music/a.wav", cut in the middle of
// the path to fit `width` columns. `elapsed` is the batch's wall time so far.
std::string progressLine(const BatchView& view, int files, int gaugeMaximum, double elapsed,
                         int width);

// The line written for a file when it ends, where no terminal shows the progress line:
// "[3/10] converted /music/a.wav -> /out/a.wav" or "[4/10] failed /music/b.wav: <failure>".
std::string fileLine(int row, int files, const FileOutcome& outcome);

// The terminal as the face of a batch. On a terminal, one progress line redrawn in place on
// `out`; elsewhere one plain line per file on `out` when it ends. Messages go to `err`, with the
// texts of the window's message boxes; on a terminal the progress line makes way for them.
class TerminalReport final : public BatchReport
{
public:
    TerminalReport(std::FILE* out, std::FILE* err, bool terminal, int files);

    int gaugeMaximum() const override { return 100; }
    // Cancel comes from a termination signal, which stops the batch directly.
    bool stopRequested() const override { return false; }
    void show(const BatchView& view) override;
    void fileEnded(int row, const FileOutcome& outcome) override;
    // The encoder's description is the window's (its edit1); the terminal has no use for it.
    void describe(const std::string&) override {}
    void failed(const std::string& path, const std::string& text,
                const std::string& detail) override;

    // A message on `err`, as the window would show it in a message box.
    void message(const std::string& text);
    // The batch has ended: the progress line, if any, is closed by a line break.
    void finish();

private:
    void clearLine();

    std::FILE* out_;
    std::FILE* err_;
    const bool terminal_;
    const int files_;
    bool lineShown_ = false;
    BatchView last_; // as last shown
    int ended_ = 0;  // files whose outcome is final
    QElapsedTimer clock_;
};

// The width of the terminal on `file`'s descriptor; 80 when it says none.
int terminalWidth(std::FILE* file);

} // namespace velmora
