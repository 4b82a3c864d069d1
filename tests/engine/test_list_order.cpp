// The list order of a batch as plain data: which file starts, which output is placed, which
// failure runs again alone and when the batch ends, for what the files' runs do. Each row of the
// table is a dialogue: an event, then the decisions the order takes until it waits. A decision that
// asks for an answer carries it: "start 1 refused" (no thread), "place 0 fails", "place 0 others
// kept" (not placed while other files hold temporary outputs, kept for a try alone); without one,
// the file started or was placed.
#include "batch/list_order.h"
#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace velmora;
using Kind = ListOrder::Step::Kind;

namespace
{

struct Exchange {
    std::string event; // "", "stop", "ended <row> converted|failed|stopped|raised"
    std::string decisions;
};

struct OrderCase {
    const char* name;
    int files;
    int jobs;
    bool goOn;
    std::vector<Exchange> script;
};

std::string endName(BatchEnd end)
{
    // Turns a BatchEnd into the word the table uses. A value outside the three named ones falls
    // out of the switch and shows as "?", which no row expects.
    switch (end) {
    case BatchEnd::completed:
        return "completed";
    case BatchEnd::failed:
        return "failed";
    case BatchEnd::stopped:
        return "stopped";
    }
    return "?";
}

// Writes a step as the table's token without any answer, so play can tell an answer apart from the
// token it follows.
std::string shown(const ListOrder::Step& step)
{
    const std::string row = std::to_string(step.row);
    switch (step.kind) {
    case Kind::wait:
        return "wait";
    case Kind::start:
        return "start " + row;
    case Kind::stop:
        return "stop " + row;
    case Kind::discard:
        return "discard " + row;
    case Kind::place:
        // " others" is added only when mayRetry is set. For example, row 0 with mayRetry gives
        // "place 0 others"; the table writes this for outputs placed while another file still
        // runs.
        return "place " + row + (step.mayRetry ? " others" : "");
    case Kind::record:
        return "record " + row;
    case Kind::raise:
        return "raise " + row;
    case Kind::end:
        // Only a failed end carries its row: a failed end at row 1 gives "end failed 1", while
        // completed and stopped ends give "end completed" and "end stopped".
        return "end " + endName(step.end) + (step.end == BatchEnd::failed ? " " + row : "");
    }
    return "?";
}

// Splits a decisions string at each comma and drops the spaces before each part; trailing spaces
// stay. An empty string gives no parts, because getline finds nothing to read, so a row expecting
// "" has no tokens to lend answers.
std::vector<std::string> split(const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        part.erase(0, part.find_first_not_of(' '));
        parts.push_back(part);
    }
    return parts;
}

// Feeds one event to the order. Empty means none, as in the opening row of each case; "stop" asks
// for a stop; anything else must read "ended <row> <how>".
void apply(ListOrder& order, const std::string& event)
{
    if (event.empty())
        return;
    if (event == "stop") {
        order.stop();
        return;
    }
    std::istringstream in(event);
    std::string word, how;
    int row = -1;
    in >> word >> row >> how;
    // ASSERT_EQ inside a void helper returns from apply only, not from the test. The failure is
    // recorded and the order is not touched.
    ASSERT_EQ(word, "ended") << event;
    // Any word other than converted, failed or raised, "stopped" included, becomes Run::stopped.
    const ListOrder::Run run = how == "converted" ? ListOrder::Run::converted
                               : how == "failed"  ? ListOrder::Run::failed
                               : how == "raised"  ? ListOrder::Run::raised
                                                  : ListOrder::Run::stopped;
    order.ended(row, run);
}

// The event, then every decision until the order waits, each answered as the table's token for it
// says; the decisions as the table writes them.
std::string play(ListOrder& order, const Exchange& exchange)
{
    // The event goes in first, so the decisions read below are the ones that event leads to.
    apply(order, exchange.event);
    const std::vector<std::string> expected = split(exchange.decisions);
    std::vector<std::string> seen;
    // A runaway order repeats itself; no dialogue of the table is half as long.
    for (int steps = 0; steps < 50; ++steps) {
        // The wait that ends the loop is not recorded, so an order that waits at once yields ""
        // for the row.
        const ListOrder::Step step = order.next();
        if (step.kind == Kind::wait)
            break;
        std::string token = shown(step);
        std::string answer;
        // The answer is borrowed from the expected token at the same position only when that token
        // begins with this step's token and a space. For example, token "place 0 others" against
        // "place 0 others kept" gives "kept". If the order took another step, no answer is found
        // and the default is given, so the mismatch shows in the compared text instead of steering
        // the order.
        if (seen.size() < expected.size() && expected[seen.size()].starts_with(token + " "))
            answer = expected[seen.size()].substr(token.size() + 1);
        // A start is answered with refused or started. A place is answered with notPlaced, whose
        // flag tells kept from fails, or with placed. Every other step gets no call. Default
        // answers are cleared, so only refused, fails and kept ever follow a token, and an unknown
        // answer word cannot hide a mismatch.
        if (step.kind == Kind::start && answer == "refused") {
            order.refused(step.row);
        } else if (step.kind == Kind::start) {
            order.started(step.row);
            answer.clear();
        } else if (step.kind == Kind::place && (answer == "fails" || answer == "kept")) {
            order.notPlaced(step.row, answer == "kept");
        } else if (step.kind == Kind::place) {
            order.placed(step.row);
            answer.clear();
        } else {
            answer.clear();
        }
        // Rebuilds each decision in the table's form, token plus any answer, so the joined text
        // compares exactly with the row.
        seen.push_back(answer.empty() ? token : token + " " + answer);
    }
    // Joined with ", " to match how the rows are written and how split reads them.
    std::string text;
    for (const std::string& token : seen)
        text += (text.empty() ? "" : ", ") + token;
    return text;
}

// Worked example, "a failure beside another file runs again alone", with two jobs. Row 0 fails
// while row 1 runs, so the order stops row 1, discards its output once it ends, and starts row 0
// alone. That second run converts, so row 0 is placed and recorded, and rows 1 and 2 start
// together. Row 2 ends first and stays unplaced until row 1 is placed; row 1 is placed with
// "others" while row 2 still holds its output.
const std::vector<OrderCase> cases = {
    {"one job converts every file in list order",
     3,
     1,
     false,
     {
         {"", "start 0"},
         {"ended 0 converted", "place 0, record 0, start 1"},
         {"ended 1 converted", "place 1, record 1, start 2"},
         {"ended 2 converted", "place 2, record 2, end completed"},
     }},
    {"one job stops at a failure, which needs no second run",
     3,
     1,
     false,
     {
         {"", "start 0"},
         {"ended 0 converted", "place 0, record 0, start 1"},
         {"ended 1 failed", "record 1, end failed 1"},
     }},
    {"one job goes on past a failure",
     3,
     1,
     true,
     {
         {"", "start 0"},
         {"ended 0 failed", "record 0, start 1"},
         {"ended 1 converted", "place 1, record 1, start 2"},
         {"ended 2 failed", "record 2, end completed"},
     }},
    {"an output whose name is not taken stops a batch of one job",
     2,
     1,
     false,
     {
         {"", "start 0"},
         {"ended 0 converted", "place 0 fails, record 0, end failed 0"},
     }},
    {"outputs are placed in list order whatever order the runs end in",
     4,
     2,
     false,
     {
         {"", "start 0, start 1"},
         {"ended 1 converted", "start 2"},
         {"ended 2 converted", "start 3"},
         {"ended 0 converted", "place 0 others, record 0, place 1 others, record 1, "
                               "place 2 others, record 2"},
         {"ended 3 converted", "place 3, record 3, end completed"},
     }},
    {"a failure beside another file runs again alone, and its second run counts",
     3,
     2,
     false,
     {
         {"", "start 0, start 1"},
         {"ended 0 failed", "stop 1"},
         {"ended 1 stopped", "discard 1, start 0"},
         {"ended 0 converted", "place 0, record 0, start 1, start 2"},
         {"ended 2 converted", ""},
         {"ended 1 converted", "place 1 others, record 1, place 2, record 2, end completed"},
     }},
    {"a failure that fails again alone ends the batch",
     3,
     2,
     false,
     {
         {"", "start 0, start 1"},
         {"ended 0 failed", "stop 1"},
         {"ended 1 converted", "discard 1, start 0"},
         {"ended 0 failed", "record 0, end failed 0"},
     }},
    {"a failure confirmed alone is gone past, and the files after it start again",
     3,
     2,
     true,
     {
         {"", "start 0, start 1"},
         {"ended 0 failed", "stop 1"},
         {"ended 1 stopped", "discard 1, start 0"},
         {"ended 0 failed", "record 0, start 1, start 2"},
         {"ended 1 failed", "stop 2"},
         {"ended 2 stopped", "discard 2, start 1"},
         {"ended 1 failed", "record 1, start 2"},
         {"ended 2 converted", "place 2, record 2, end completed"},
     }},
    {"nothing starts after a failing file while an earlier one runs",
     3,
     2,
     false,
     {
         {"", "start 0, start 1"},
         {"ended 1 failed", ""},
         {"ended 0 converted", "place 0 others, record 0, start 1"},
         {"ended 1 converted", "place 1, record 1, start 2"},
         {"ended 2 converted", "place 2, record 2, end completed"},
     }},
    {"a name not taken while others hold files is tried again once they are gone",
     3,
     2,
     false,
     {
         {"", "start 0, start 1"},
         {"ended 0 converted", "place 0 others kept, stop 1"},
         {"ended 1 stopped", "discard 1, place 0, record 0, start 1, start 2"},
         {"ended 1 converted", "place 1 others, record 1"},
         {"ended 2 converted", "place 2, record 2, end completed"},
     }},
    {"a name not taken at the second try either is a failure that needs no run alone",
     3,
     2,
     false,
     {
         {"", "start 0, start 1"},
         {"ended 0 converted", "place 0 others kept, stop 1"},
         {"ended 1 stopped", "discard 1, place 0 fails, record 0, end failed 0"},
     }},
    {"Cancel stops every running file and ends once none runs",
     4,
     2,
     false,
     {
         {"", "start 0, start 1"},
         {"ended 0 converted", "place 0 others, record 0, start 2"},
         {"stop", "stop 1, stop 2"},
         {"ended 2 stopped", ""},
         {"ended 1 stopped", "end stopped"},
     }},
    {"Cancel before the first file starts nothing",
     2,
     1,
     false,
     {
         {"stop", "end stopped"},
     }},
    {"an error raised by a file's run stops the batch in list order",
     3,
     2,
     false,
     {
         {"", "start 0, start 1"},
         {"ended 1 raised", ""},
         {"ended 0 converted", "place 0 others, record 0, raise 1, end stopped"},
     }},
    {"an error raised while another file runs waits for that file to stop",
     3,
     2,
     false,
     {
         {"", "start 0, start 1"},
         {"ended 0 raised", "stop 1, raise 0"},
         {"ended 1 stopped", "end stopped"},
     }},
    {"a refused thread lowers the jobs to the files that run",
     3,
     3,
     false,
     {
         {"", "start 0, start 1, start 2 refused"},
         {"ended 0 converted", "place 0 others, record 0, start 2"},
         {"ended 1 converted", "place 1 others, record 1"},
         {"ended 2 converted", "place 2, record 2, end completed"},
     }},
    {"an empty list is complete at once", 0, 1, false, {{"", "end completed"}}},
};

// Empty fixture: TEST_P needs a class to carry the OrderCase parameter.
class ListOrderTable : public testing::TestWithParam<OrderCase>
{
};

} // namespace

TEST_P(ListOrderTable, DecidesAsTheTableSays)
{
    const OrderCase& c = GetParam();
    // A new order per case, so no state passes from one case to the next.
    ListOrder order(c.files, c.jobs, c.goOn);
    for (const Exchange& exchange : c.script) {
        // Names the event in any failure, since one case checks several exchanges in a row.
        SCOPED_TRACE("after \"" + exchange.event + "\"");
        EXPECT_EQ(play(order, exchange), exchange.decisions);
    }
}

// Runs DecidesAsTheTableSays once per entry of cases, with test names given by
// velmora::test::caseName.
INSTANTIATE_TEST_SUITE_P(Cases, ListOrderTable, testing::ValuesIn(cases),
                         velmora::test::caseName<OrderCase>);

// After both rows start, row 1 ending first leaves row 0 current, and waiting(1) is false. Once
// row 0 ends, the loop answers each place with placed and simply moves past every other step until
// over(). Then both files count as done, and current() rests on the last row, 1, rather than past
// the end.
TEST(ListOrder, TheCurrentFileIsTheEarliestNotDoneAndTheLastOnceAllAre)
{
    ListOrder order(2, 2, false);
    EXPECT_EQ(order.current(), 0);
    // next() comes before each started, as in play: the order first decides a start, then hears
    // the answer. The returned steps are not checked here.
    order.next();
    order.started(0);
    order.next();
    order.started(1);
    order.ended(1, ListOrder::Run::converted);
    EXPECT_EQ(order.current(), 0);
    EXPECT_FALSE(order.waiting(1));
    order.ended(0, ListOrder::Run::converted);
    while (!order.over()) {
        const ListOrder::Step step = order.next();
        if (step.kind == Kind::place)
            order.placed(step.row);
    }
    EXPECT_EQ(order.done(), 2);
    EXPECT_EQ(order.current(), 1);
    EXPECT_EQ(order.end(), BatchEnd::completed);
}

// Cancel comes after row 0 is placed and recorded. stop() makes the next decision stop the running
// row 1, and its stopped end leads to "end stopped". Row 0 is in place and row 2 never started, so
// only row 1, begun and never recorded, counts as unfinished. One file is done, and current()
// points at row 1.
TEST(ListOrder, AfterCancelTheFilesBegunAndNotRecordedAreUnfinished)
{
    ListOrder order(4, 2, false);
    order.next();
    order.started(0);
    order.next();
    order.started(1);
    order.ended(0, ListOrder::Run::converted);
    EXPECT_EQ(shown(order.next()), "place 0 others");
    order.placed(0);
    EXPECT_EQ(shown(order.next()), "record 0");
    order.stop();
    EXPECT_EQ(shown(order.next()), "stop 1");
    order.ended(1, ListOrder::Run::stopped);
    EXPECT_EQ(shown(order.next()), "end stopped");
    EXPECT_FALSE(order.unfinished(0)) << "in place";
    EXPECT_TRUE(order.unfinished(1)) << "stopped";
    EXPECT_FALSE(order.unfinished(2)) << "never started";
    EXPECT_EQ(order.done(), 1);
    EXPECT_EQ(order.current(), 1);
}

// With goOn false and one job, a failure at row 0 needs no run alone: it is recorded and ends the
// batch. The row is not unfinished, yet done() stays 0 and row 0 remains current. After the end,
// next() returns wait.
TEST(ListOrder, AFailureThatEndsTheBatchIsRecordedAndStaysTheCurrentFile)
{
    ListOrder order(3, 1, false);
    order.next();
    order.started(0);
    order.ended(0, ListOrder::Run::failed);
    EXPECT_EQ(shown(order.next()), "record 0");
    EXPECT_EQ(shown(order.next()), "end failed 0");
    EXPECT_FALSE(order.unfinished(0)) << "its failure is its outcome";
    EXPECT_EQ(order.current(), 0);
    EXPECT_EQ(order.done(), 0);
    EXPECT_EQ(shown(order.next()), "wait");
}
