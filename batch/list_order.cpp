#include "batch/list_order.h"

#include <algorithm>
#include <utility>

namespace velmora
{

ListOrder::ListOrder(int files, int jobs, bool goOn)
    : rows_(std::max(files, 0)), jobs_(std::max(jobs, 1)), goOn_(goOn),
      files_(static_cast<std::size_t>(rows_)), heldFrom_(rows_)
{
}

ListOrder::Step ListOrder::next()
{
    using Kind = Step::Kind;
    if (end_)
        return {};
    // What an event made due is done before anything else is decided. The files before the turn
    // are done and owe nothing.
    for (int row = done_; row < rows_; ++row) {
        File& file = files_[static_cast<std::size_t>(row)];
        if (std::exchange(file.stopOwed, false))
            return {Kind::stop, row};
        if (std::exchange(file.discardOwed, false))
            return {Kind::discard, row};
    }
    // A file in place is recorded in the same breath, whatever comes after.
    if (done_ < rows_ && files_[static_cast<std::size_t>(done_)].state == State::placed) {
        const int row = done_;
        pass(files_[static_cast<std::size_t>(row)]);
        return {Kind::record, row};
    }
    if (stopping_) {
        if (running() > 0)
            return {};
        end_ = BatchEnd::stopped;
        return {Kind::end, -1, false, BatchEnd::stopped};
    }
    if (failedAt_ >= 0) {
        end_ = BatchEnd::failed;
        return {Kind::end, failedAt_, false, BatchEnd::failed};
    }
    if (const Step step = placeInTurn(); step.kind != Kind::wait)
        return step;
    if (done_ == rows_) {
        end_ = BatchEnd::completed;
        return {Kind::end, -1, false, BatchEnd::completed};
    }
    if (files_[static_cast<std::size_t>(done_)].alone || running() >= jobs_)
        return {};
    for (int row = done_; row < heldFrom_; ++row)
        if (files_[static_cast<std::size_t>(row)].state == State::waiting)
            return {Kind::start, row};
    return {};
}

ListOrder::Step ListOrder::placeInTurn()
{
    using Kind = Step::Kind;
    if (done_ == rows_)
        return {};
    const int row = done_;
    File& file = files_[static_cast<std::size_t>(row)];
    if (file.state != State::ended)
        return {};
    if (file.run == Run::raised) {
        // Raised in list order, as a failure counts: nothing after it is placed.
        stop();
        return {Kind::raise, row};
    }
    if (file.run == Run::converted) {
        // Tried again alone: once the files after it have ended.
        if (file.placeKept && running() > 0)
            return {};
        file.placeKept = false;
        file.confirmed = true; // a conversion that succeeded needs no second run
        return {Kind::place, row, laterHeld(row)};
    }
    // Failed, and every file before it is in place: it counts once the files after it have
    // ended, and only if it ran alone.
    if (running() > 0)
        return {};
    if (file.besideOthers && !file.confirmed) {
        file.confirmed = true;
        file.alone = true;
        return {Kind::start, row};
    }
    file.state = State::recorded;
    if (goOn_)
        pass(file); // the files after it start again, as one at a time goes on
    else
        failedAt_ = row;
    return {Kind::record, row};
}

void ListOrder::pass(File& file)
{
    file.state = State::recorded;
    ++done_;
    // Past the file whose failure held the rest back: that failure went (it ran again alone, its
    // name was taken at the second try, or the batch goes on past it), so the rest may start.
    if (heldFrom_ <= done_)
        heldFrom_ = rows_;
}

void ListOrder::started(int row)
{
    const bool others = running() > 0;
    for (File& file : files_)
        if (others && file.state == State::running)
            file.besideOthers = true;
    File& file = files_[static_cast<std::size_t>(row)];
    file.state = State::running;
    file.begun = true;
    file.stopSent = false;
    file.besideOthers = others;
}

void ListOrder::refused(int)
{
    jobs_ = std::max(running(), 1);
}

void ListOrder::ended(int row, Run run)
{
    File& file = files_[static_cast<std::size_t>(row)];
    file.state = State::ended;
    file.run = run;
    // A converted file kept from its name is tried again whenever a run ends.
    for (File& each : files_)
        each.placeKept = false;
    if (stopping_ || end_)
        return;
    if (row >= heldFrom_) {
        // Stopped for an earlier file's failure; it starts again should that failure go.
        file.state = State::waiting;
        file.discardOwed = true;
    } else if (run == Run::failed || run == Run::raised) {
        // Nothing after it can be placed before it is.
        holdAfter(row);
    }
}

void ListOrder::placed(int row)
{
    files_[static_cast<std::size_t>(row)].state = State::placed;
}

void ListOrder::notPlaced(int row, bool kept)
{
    File& file = files_[static_cast<std::size_t>(row)];
    if (kept)
        file.placeKept = true; // the others' temporary files go, and it is tried again alone
    else
        file.run = Run::failed;
    holdAfter(row);
}

void ListOrder::stop()
{
    if (stopping_ || end_)
        return;
    stopping_ = true;
    for (File& file : files_)
        stopRun(file);
}

void ListOrder::stopRun(File& file)
{
    if (file.state == State::running && !file.stopSent)
        file.stopOwed = file.stopSent = true;
}

void ListOrder::holdAfter(int row)
{
    heldFrom_ = std::min(heldFrom_, row + 1);
    for (int later = row + 1; later < rows_; ++later) {
        File& file = files_[static_cast<std::size_t>(later)];
        if (file.state == State::running) {
            stopRun(file);
        } else if (file.state == State::ended) {
            file.state = State::waiting;
            file.discardOwed = true;
        }
    }
}

bool ListOrder::laterHeld(int row) const
{
    return std::any_of(files_.begin() + row + 1, files_.end(), [](const File& file) {
        return file.state == State::running || file.state == State::ended;
    });
}

int ListOrder::running() const
{
    return static_cast<int>(
        std::count_if(files_.begin() + done_, files_.end(),
                      [](const File& file) { return file.state == State::running; }));
}

int ListOrder::current() const
{
    return std::max(std::min(done_, rows_ - 1), 0);
}

bool ListOrder::unfinished(int row) const
{
    const File& file = files_[static_cast<std::size_t>(row)];
    return file.begun && file.state != State::recorded;
}

bool ListOrder::waiting(int row) const
{
    return files_[static_cast<std::size_t>(row)].state == State::waiting;
}

} // namespace velmora
