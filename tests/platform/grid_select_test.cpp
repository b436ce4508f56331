// Tests of the grid's row selection: real clicks, drags and keys through
// XTest under each selection policy, the callbacks they fire (once per
// changed row, with exact counts inside), and the selection functions.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "grid/Grid.h"
#include "viewer/support/grid_helpers.h"
#include "viewer/support/xtest_env.h"

#include <X11/keysym.h>
#include <Xm/Xm.h>

#include <sstream>
#include <string>

namespace {

using gridtest::Recorder;
using gridtest::SelectedRows;

// Rows are numbered 0 to 9. Expected strings below name row 9 as the last one, so they depend on
// this value.
constexpr int kRows = 10;

// Build comes first in each test: it creates the grid, attaches the recorder and realises the
// window. ClickRow and Run then send input, and a test compares the rows selected at the end with
// the calls recorded on the way. Until Build has run, grid_ is null.
class GridSelectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a usable X test environment the test is skipped. A skip in SetUp also keeps the
        // test body from running, so no test works with an unopened app_.
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        app_ = xtest::OpenApp(300, 400);
    }

    // A realised grid of kRows rows under the policy, with the recorder on.
    void Build(unsigned char policy) {
        grid_ = XtVaCreateManagedWidget("grid", xmlGridWidgetClass, app_.shell, XmNselectionPolicy,
                                        policy, nullptr);
        XmLGridAddColumns(grid_, XmCONTENT, -1, 2);
        for (int i = 0; i < kRows; ++i) {
            // Position -1 appends, so the new row has the number i that the next line writes to.
            XmLGridAddRows(grid_, XmCONTENT, -1, 1);
            gridtest::SetText(grid_, XmCONTENT, i, 1, ("item " + std::to_string(i)).c_str());
        }
        // The recorder is attached once the rows exist, and the window is realised last, so input
        // finds a complete grid on screen.
        recorder_.Attach(grid_);
        xtest::Realize(app_);
    }

    void ClickRow(int row, unsigned modifiers = 0) {
        XRectangle r{};
        // Stops here if the row is not visible: the rectangle would hold no usable position and
        // the click would land elsewhere. The assertion leaves this helper, not the test that
        // called it.
        ASSERT_EQ(XmLGridRowColumnToXY(grid_, XmCONTENT, row, XmCONTENT, 1, True, &r), 0) << row;
        xtest::Click(app_, grid_, r.x + r.width / 2, r.y + r.height / 2, modifiers);
    }

    // Runs steps such as "3 ^5 +7 down S-down C-up space": a number clicks
    // that row (^ with Ctrl, + with Shift, ^+ with both), a word presses a
    // key (S- Shift, C- Ctrl).
    void Run(const std::string& steps) {
        std::istringstream in(steps);
        std::string step;
        while (in >> step) {
            // Reset for every step, so a modifier applies to one click or key and is not held over
            // to the next.
            unsigned mods = 0;
            size_t at = 0;
            // Collects the leading click modifiers: "^+8" sets both masks and leaves the index at
            // 2, where the row number starts.
            while (at < step.size() && (step[at] == '^' || step[at] == '+'))
                mods |= step[at++] == '^' ? ControlMask : ShiftMask;
            // Does the same for keys: "S-down" sets Shift and moves the index to "down". Comparing
            // at the very end of the string is allowed and simply finds no match.
            while (step.compare(at, 2, "S-") == 0 || step.compare(at, 2, "C-") == 0) {
                mods |= step[at] == 'S' ? ShiftMask : ControlMask;
                at += 2;
            }
            std::string what = step.substr(at);
            // The cast matters because isdigit is undefined for negative values, which a plain
            // char can have.
            if (!what.empty() && isdigit(static_cast<unsigned char>(what[0]))) {
                ClickRow(std::stoi(what), mods);
                continue;
            }
            const struct {
                const char* name;
                KeySym key;
            } kKeys[] = {
                {"up", XK_Up},     {"down", XK_Down}, {"space", XK_space},
                {"home", XK_Home}, {"end", XK_End},   {"pgdn", XK_Next},
            };
            bool found = false;
            for (const auto& k : kKeys) {
                if (what == k.name) {
                    xtest::PressKey(app_, k.key, mods);
                    found = true;
                }
            }
            // A misspelt key fails with its text. Otherwise it would press nothing, and a case
            // that expects no change could pass by accident.
            ASSERT_TRUE(found) << step;
        }
    }

    xtest::App app_;
    Widget grid_ = nullptr;
    Recorder recorder_;
};

// The two result strings check different things: "3 3" ends with row 3 selected and must report
// "+3" once, while a deselect and reselect would give the same selection but a longer call list.
struct InputCase {
    const char* id;
    unsigned char policy;
    const char* steps;
    // Row numbers in rising order with spaces between them, empty when nothing is selected.
    const char* selected;  // rows selected at the end
    const char* calls;     // callbacks in order: +row select, -row deselect
};

constexpr unsigned char kMultiple = XmSELECT_MULTIPLE_ROW;
// A plain click elsewhere deselects before it selects, hence "-3 +5". Shift extends from an anchor
// that stays put: "2 +5 +3" selects 2 to 5, then shrinks to 2 to 3 and reports 4 and 5 as dropped.
// Ctrl-click moves the anchor, so "2 ^6 +8" selects 6 to 8 and drops row 2, while "^+8" keeps it.
// Row 6 is already selected in both and is not reported again.
constexpr InputCase kInputCases[] = {
    {"click selects one row", kMultiple, "3", "3", "+3"},
    {"click moves the selection", kMultiple, "3 5", "5", "+3 -3 +5"},
    {"click on the selected row changes nothing", kMultiple, "3 3", "3", "+3"},
    {"ctrl-click toggles", kMultiple, "1 ^4 ^4", "1", "+1 +4 -4"},
    {"ctrl-click adds", kMultiple, "1 ^4 ^6", "1 4 6", "+1 +4 +6"},
    {"shift-click extends from the anchor", kMultiple, "2 +5", "2 3 4 5", "+2 +3 +4 +5"},
    {"shift-click shrinks the range", kMultiple, "2 +5 +3", "2 3", "+2 +3 +4 +5 -4 -5"},
    {"ctrl-click sets the anchor", kMultiple, "2 ^6 +8", "6 7 8", "+2 +6 -2 +7 +8"},
    {"ctrl-shift-click adds a range", kMultiple, "2 ^6 ^+8", "2 6 7 8", "+2 +6 +7 +8"},
    {"down moves the selection", kMultiple, "0 down", "1", "+0 -0 +1"},
    {"shift-down extends", kMultiple, "0 S-down S-down", "0 1 2", "+0 +1 +2"},
    {"shift-up shrinks", kMultiple, "0 S-down S-down S-up", "0 1", "+0 +1 +2 -2"},
    {"ctrl-down moves the cursor, space toggles", kMultiple, "0 C-down C-down space", "0 2",
     "+0 +2"},
    {"space toggles off", kMultiple, "4 space", "", "+4 -4"},
    {"shift-space selects the range", kMultiple, "1 C-down C-down S-space", "1 2 3", "+1 +2 +3"},
    {"end and home", kMultiple, "5 end home", "0", "+5 -5 +9 -9 +0"},
    {"up at the top stays", kMultiple, "0 up", "0", "+0"},
    {"single: click moves", XmSELECT_SINGLE_ROW, "3 5", "5", "+3 -3 +5"},
    {"single: ctrl-click deselects", XmSELECT_SINGLE_ROW, "3 ^3", "", "+3 -3"},
    {"single: shift-click is a click", XmSELECT_SINGLE_ROW, "3 +6", "6", "+3 -3 +6"},
    {"browse: ctrl is ignored", XmSELECT_BROWSE_ROW, "3 ^5", "5", "+3 -3 +5"},
    {"browse: keys move", XmSELECT_BROWSE_ROW, "3 down space", "4", "+3 -3 +4"},
    {"none: nothing selects", XmSELECT_NONE, "3 down ^5 space", "", ""},
};

// WithParamInterface adds the parameter alone; the test base class already comes in through
// GridSelectTest.
class GridInputTest : public GridSelectTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(GridInputTest, InputSelectsAndReportsEachChangedRowOnce) {
    const InputCase& c = GetParam();
    Build(c.policy);
    Run(c.steps);
    EXPECT_EQ(SelectedRows(grid_), c.selected);
    EXPECT_EQ(recorder_.Joined(), c.calls);
}

INSTANTIATE_TEST_SUITE_P(Policies, GridInputTest, ::testing::ValuesIn(kInputCases),
                         [](const ::testing::TestParamInfo<InputCase>& info) {
                             std::string name;
                             // Test names may hold letters, digits and underscores, so "ctrl-click
                             // adds" becomes "ctrl_click_adds". Ids that differ in punctuation
                             // alone would give the same name, which the framework rejects.
                             for (const char* p = info.param.id; *p; ++p)
                                 name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

TEST_F(GridSelectTest, CallbacksSeeTheSelectionAlreadyChanged) {
    Build(XmSELECT_MULTIPLE_ROW);
    Run("3 5 ^7");
    EXPECT_EQ(recorder_.Joined(), "+3 -3 +5 +7");
    // The counts match the four calls: 1 after +3, 0 after -3, 1 after +5 and 2 after +7. The 0
    // shows that the old row is out before the new one goes in.
    EXPECT_EQ(recorder_.countsSeen, (std::vector<int>{1, 0, 1, 2}));
}

TEST_F(GridSelectTest, DraggingSelectsTheRowsPassedOver) {
    Build(XmSELECT_MULTIPLE_ROW);
    XRectangle from{}, to{};
    ASSERT_EQ(XmLGridRowColumnToXY(grid_, XmCONTENT, 1, XmCONTENT, 1, True, &from), 0);
    ASSERT_EQ(XmLGridRowColumnToXY(grid_, XmCONTENT, 4, XmCONTENT, 1, True, &to), 0);
    // The pointer goes from row 1 to row 4 a few pixels inside each cell. Rows 2 and 3 are never
    // clicked and still have to be selected and reported once.
    xtest::Drag(app_, grid_, from.x + 5, from.y + 3, to.x + 5, to.y + 3);
    EXPECT_EQ(SelectedRows(grid_), "1 2 3 4");
    EXPECT_EQ(recorder_.Joined(), "+1 +2 +3 +4");
}

TEST_F(GridSelectTest, KeysScrollTheCursorRowIntoView) {
    // Set before Build, because Build realises the window at the size the shell then has.
    XtVaSetValues(app_.shell, XmNheight, 120, nullptr);  // room for a few rows only
    Build(XmSELECT_MULTIPLE_ROW);
    Run("0 end");
    XRectangle r{};
    // The lookup succeeds for a visible cell, so this shows that moving the cursor to the last row
    // scrolled it into view.
    EXPECT_EQ(XmLGridRowColumnToXY(grid_, XmCONTENT, kRows - 1, XmCONTENT, 0, True, &r), 0);
    EXPECT_GT(gridtest::IntValue(grid_, XmNscrollRow), 0);
    Run("home");
    EXPECT_EQ(gridtest::IntValue(grid_, XmNscrollRow), 0);
}

TEST_F(GridSelectTest, SelectAllReportsEveryRowAndDeselectAllTheSelectedOnes) {
    Build(XmSELECT_MULTIPLE_ROW);
    XmLGridSelectRow(grid_, 2, True);
    EXPECT_EQ(recorder_.Joined(), "+2");
    recorder_.Clear();

    // Every row once, the one already selected included; counts grow as the
    // rows are selected one after the other.
    XmLGridSelectAllRows(grid_, True);
    EXPECT_EQ(recorder_.Joined(), "+0 +1 +2 +3 +4 +5 +6 +7 +8 +9");
    // Row 2 is selected beforehand: row 0 makes the count 2 and row 1 makes it 3. Row 2 leaves it
    // at 3, and rows 3 to 9 raise it to 10.
    EXPECT_EQ(recorder_.countsSeen, (std::vector<int>{2, 3, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(XmLGridGetSelectedRowCount(grid_), kRows);

    // The array has one element more than is asked for. Its -1 must survive, which shows that the
    // limit is kept.
    int first[3] = {-1, -1, -1};
    EXPECT_EQ(XmLGridGetSelectedRows(grid_, first, 2), 2) << "no more than asked for";
    EXPECT_EQ(first[1], 1);
    EXPECT_EQ(first[2], -1);

    recorder_.Clear();
    XmLGridDeselectRow(grid_, 4, True);
    XmLGridDeselectRow(grid_, 4, True);
    EXPECT_EQ(recorder_.Joined(), "-4") << "an unselected row is not reported";
    recorder_.Clear();
    XmLGridDeselectAllRows(grid_, True);
    // Row 4 is absent because it was deselected just before. Deselect-all reports the rows it
    // changes, while select-all above also reported a row already selected.
    EXPECT_EQ(recorder_.Joined(), "-0 -1 -2 -3 -5 -6 -7 -8 -9");
    EXPECT_EQ(XmLGridGetSelectedRowCount(grid_), 0);

    recorder_.Clear();
    XmLGridSelectAllRows(grid_, False);
    XmLGridDeselectRow(grid_, 0, False);
    XmLGridSelectRow(grid_, 0, False);
    EXPECT_EQ(recorder_.Joined(), "") << "no reports without notify";
    EXPECT_EQ(SelectedRows(grid_), "0 1 2 3 4 5 6 7 8 9");
    // The first numbers beyond each end, 10 and -1. Notify is on, so a selection made by mistake
    // would be recorded.
    XmLGridSelectRow(grid_, kRows, True);
    XmLGridSelectRow(grid_, -1, True);
    EXPECT_EQ(recorder_.Joined(), "") << "rows outside the grid are ignored";
}

TEST_F(GridSelectTest, SingleRowPoliciesKeepOneRow) {
    Build(XmSELECT_MULTIPLE_ROW);
    XmLGridSelectRow(grid_, 3, False);
    XmLGridSelectRow(grid_, 6, False);
    // Switching to a policy for one row reduces an existing selection at once: row 3 stays and row
    // 6 goes.
    XtVaSetValues(grid_, XmNselectionPolicy, XmSELECT_BROWSE_ROW, nullptr);
    EXPECT_EQ(SelectedRows(grid_), "3");
    XmLGridSelectRow(grid_, 8, True);
    EXPECT_EQ(SelectedRows(grid_), "8");
    // Neither the two selections without notify nor the loss of row 6 through the policy change
    // appears here.
    EXPECT_EQ(recorder_.Joined(), "-3 +8");
    XmLGridSelectAllRows(grid_, True);
    EXPECT_EQ(SelectedRows(grid_), "8") << "select-all needs the multiple-row policy";
}

TEST_F(GridSelectTest, CallbacksMayChangeTheGrid) {
    Build(XmSELECT_MULTIPLE_ROW);
    // Each selection appends a row: select-all still ends, over the rows it began with.
    XtAddCallback(
        grid_, XmNselectCallback,
        [](Widget w, XtPointer, XtPointer) { XmLGridAddRows(w, XmCONTENT, -1, 1); }, nullptr);
    XmLGridSelectAllRows(grid_, True);
    // Ten callbacks each add one row, giving 20 rows with 10 selected. The rows added on the way
    // are not selected, or the loop would keep feeding itself.
    EXPECT_EQ(gridtest::IntValue(grid_, XmNrows), 2 * kRows);
    EXPECT_EQ(XmLGridGetSelectedRowCount(grid_), kRows);
    // A deselect callback that empties the grid in the middle of a click.
    XtAddCallback(
        grid_, XmNdeselectCallback,
        [](Widget w, XtPointer, XtPointer) { XmLGridDeleteAllRows(w, XmCONTENT); }, nullptr);
    // All ten original rows are selected, so a plain click has to deselect some, and the first
    // such callback removes every row. The click must then stop: both counts below are 0, and a
    // selection would have appended a row through the other callback.
    ClickRow(0);
    EXPECT_EQ(gridtest::IntValue(grid_, XmNrows), 0);
    EXPECT_EQ(XmLGridGetSelectedRowCount(grid_), 0);
    // Lets pending redraws run against the emptied grid.
    xtest::Pump(app_);
}

}  // namespace
