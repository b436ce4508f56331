// Tests of drag-out without a drag: the growing text buffer, the text built
// from the displayed tree for the selected items, the convert procedure's
// answer for both targets, and the plain-text rendering of the rows. A
// real drag between two programs is in e2e_test.cpp.
#include <gtest/gtest.h>  // before the X headers, whose macros (None, Bool) it would trip over

#include "grid/Grid.h"
#include "support/calendar_text.h"
#include "plugin/driver.h"
#include "plugin/plugin.h"
#include "viewer/drag.h"
#include "viewer/support/xtest_env.h"
#include "viewer/viewer.h"

#include <X11/Xatom.h>
#include <Xm/Xm.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vcal_test::ShortEvent;
using vcal_test::ShortTodo;

std::string Calendar(const char* product, const std::string& items) {
    return vcal_test::Calendar(items,
                               "PRODID:" + std::string(product) + "\r\n" + vcal_test::kVersionLine);
}

// A three-event, one-to-do calendar as the writer gives it back with the
// events of rows of the given numbers (0-based) selected and the to-do too
// when todo is set: stored lines are followed by an empty line.
std::string Exported(std::initializer_list<int> events, bool todo) {
    const char* kSummaries[] = {"One", "Two", "Three"};
    std::string text = "BEGIN:VCALENDAR\r\nPRODID:-//VK&R\r\n";
    text += "PRODID:-//test//drag//EN\r\n\r\nVERSION:1.0\r\n\r\nVERSION:1.0\r\n";
    for (int n : events) {
        text += "BEGIN:VEVENT\r\nDTSTART:19970402T080000Z\r\n\r\nDTEND:19970402T093000Z\r\n\r\n";
        text += std::string("SUMMARY:") + kSummaries[n] + "\r\n\r\nEND:VEVENT\r\n";
    }
    if (todo)
        text += "BEGIN:VTODO\r\nDUE:19970404T160000Z\r\n\r\nSUMMARY:Four\r\n\r\nEND:VTODO\r\n";
    return text + "END:VCALENDAR\r\n";
}

const std::string kThreeAndOne =
    Calendar("-//test//drag//EN",
             ShortEvent("One") + ShortEvent("Two") + ShortEvent("Three") + ShortTodo("Four"));

// Allocator hooks: one that records the sizes asked for, one that fails
// from a given call on.
std::vector<size_t> gAskedSizes;
void* RecordingRealloc(void* block, size_t size) {
    gAskedSizes.push_back(size);
    return std::realloc(block, size);
}

int gAllocationsLeft = 0;
void* FailingRealloc(void* block, size_t size) {
    if (gAllocationsLeft-- <= 0) return nullptr;
    return std::realloc(block, size);
}

class DragTest : public ::testing::Test {
protected:
    void SetUp() override {
        VcalShutdownPlugin();
        VcalInitializePlugin(&instance_, NP_EMBED);
        ReleaseDragText();
        gAskedSizes.clear();
    }
    void TearDown() override {
        VcalSetDragAllocator(nullptr);
        ReleaseDragText();
        InitializeGUI();
        VcalShutdownPlugin();
    }

    // Loads text through the driver, which publishes the tree for drag-out.
    void Load(const std::string& text) {
        ASSERT_EQ(VcalReadData(text.data(), static_cast<int32_t>(text.size())), VCAL_READ_STORED);
        VcalStreamFinished();
        ASSERT_NE(mParseTreeH, nullptr);
    }

    // Sets the selection marks of the first calendar's items: one flag per
    // event, then per to-do, in stream order.
    static void Mark(std::initializer_list<int> flags) {
        const int* flag = flags.begin();
        VCalendarNode* calendar = mParseTreeH->firstCalendar;
        for (VEventNode* e = calendar->events; e && flag != flags.end(); e = e->next)
            e->valid = *flag++;
        for (VTodoNode* t = calendar->todos; t && flag != flags.end(); t = t->next)
            t->valid = *flag++;
    }

    static std::string Built() {
        unsigned long length = 12345;
        GetTableVCalData(nullptr, &length);
        EXPECT_EQ(length, DragTextLength());
        return DragText() ? std::string(DragText(), length) : std::string("<none>");
    }

    // The convert procedure's answer for target, as (type, format, bytes).
    struct Answer {
        Atom type = 0;
        int format = 0;
        std::string bytes;
        bool terminated = false;  // a 0 byte stands behind the counted bytes
    };
    static Answer Convert(Atom target) {
        Atom selection = 1, type = 0;
        XtPointer value = nullptr;
        unsigned long length = 0;
        int format = 0;
        EXPECT_TRUE(VCalConvertProc(nullptr, &selection, &target, &type, &value, &length, &format));
        Answer a;
        a.type = type;
        a.format = format;
        const char* bytes = static_cast<const char*>(value);
        a.bytes.assign(bytes, length);
        bool empty = length == VCAL_DRAG_EMPTY_LENGTH && bytes[0] == 0 && bytes[1] == 0;
        a.terminated = empty || bytes[length] == 0;
        XtFree(static_cast<char*>(value));
        EXPECT_EQ(DragText(), nullptr) << "the buffer is freed once the toolkit has its copy";
        return a;
    }

    NPP_t instance_{};
};

TEST_F(DragTest, BufferGrowsFromOneKilobyteByDoubling) {
    // The 0 byte behind the text needs a place too: 1023 characters fill
    // 1024 bytes, the 1024th needs a larger block.
    struct Case {
        const char* id;
        size_t characters;
        std::vector<size_t> sizes;  // every allocation, in order
    };
    const Case kCases[] = {
        {"one", 1, {1024}},
        {"1023 fit", 1023, {1024}},
        {"1024th grows", 1024, {1024, 2048}},
        {"2047 fit", 2047, {1024, 2048}},
        {"2048th grows", 2048, {1024, 2048, 4096}},
        {"large", 100000, {1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072}},
    };
    VcalSetDragAllocator(RecordingRealloc);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        ReleaseDragText();
        gAskedSizes.clear();
        std::string pushed;
        for (size_t i = 0; i < c.characters; ++i) {
            char ch = static_cast<char>('a' + i % 26);
            pushed += ch;
            ASSERT_EQ(BuildABuffer(nullptr, ch), VCAL_DRAG_STORED);
        }
        EXPECT_EQ(gAskedSizes, c.sizes);
        EXPECT_EQ(DragTextCapacity(), c.sizes.back());
        ASSERT_EQ(DragTextLength(), c.characters);
        EXPECT_EQ(std::string(DragText()), pushed) << "text whole and 0-terminated";
    }
    ReleaseDragText();
    EXPECT_EQ(DragText(), nullptr);
    EXPECT_EQ(DragTextCapacity(), 0u);
    EXPECT_EQ(DragTextLength(), 0u);
}

TEST_F(DragTest, BufferThatCannotGrowKeepsItsText) {
    VcalSetDragAllocator(FailingRealloc);
    gAllocationsLeft = 0;
    EXPECT_EQ(BuildABuffer(nullptr, 'x'), VCAL_DRAG_NO_MEMORY) << "not even the first block";
    EXPECT_EQ(DragText(), nullptr);

    gAllocationsLeft = 1;
    for (int i = 0; i < VCAL_DRAG_FIRST_CAPACITY - 1; ++i)
        ASSERT_EQ(BuildABuffer(nullptr, 'y'), VCAL_DRAG_STORED);
    EXPECT_EQ(BuildABuffer(nullptr, 'z'), VCAL_DRAG_NO_MEMORY);
    EXPECT_EQ(DragTextLength(), static_cast<size_t>(VCAL_DRAG_FIRST_CAPACITY - 1));
    EXPECT_EQ(std::string(DragText()), std::string(VCAL_DRAG_FIRST_CAPACITY - 1, 'y'));
}

TEST_F(DragTest, TextHoldsTheSelectedItemsInStreamOrder) {
    struct Case {
        const char* id;
        std::initializer_list<int> marks;  // events, then the to-do
        std::initializer_list<int> events;
        bool todo;
    };
    const Case kCases[] = {
        {"rows 1 and 3", {1, 0, 1, 0}, {0, 2}, false},
        {"all", {1, 1, 1, 1}, {0, 1, 2}, true},
        {"only the to-do", {0, 0, 0, 1}, {}, true},
        {"nothing selected", {0, 0, 0, 0}, {}, false},
    };
    Load(kThreeAndOne);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        Mark(c.marks);
        EXPECT_EQ(Built(), Exported(c.events, c.todo));
    }
}

TEST_F(DragTest, OnlyTheShownCalendarIsHandedOver) {
    Load(kThreeAndOne + Calendar("-//test//second//EN", ShortEvent("Later")));
    Mark({0, 1, 0, 0});
    EXPECT_EQ(Built(), Exported({1}, false));
}

TEST_F(DragTest, UnfinishedTextIsNotHandedOver) {
    // Far more than the first block: the second growth fails mid-event.
    std::string items;
    for (int i = 0; i < 40; ++i)
        items += ShortEvent("A meeting with a title long enough to fill the buffer quickly");
    Load(Calendar("-//test//drag//EN", items));
    for (VEventNode* e = mParseTreeH->firstCalendar->events; e; e = e->next) e->valid = 1;
    VcalSetDragAllocator(FailingRealloc);
    gAllocationsLeft = 2;

    unsigned long length = 12345;
    EXPECT_EQ(GetTableVCalData(nullptr, &length), VCAL_DRAG_NO_MEMORY);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(DragText(), nullptr);

    gAllocationsLeft = 2;
    Answer a = Convert(XA_STRING);
    EXPECT_EQ(a.bytes, std::string(VCAL_DRAG_EMPTY_LENGTH, '\0'));
    EXPECT_EQ(a.type, static_cast<Atom>(XA_STRING));
    EXPECT_EQ(a.format, VCAL_DRAG_FORMAT);
}

TEST_F(DragTest, BothTargetsGetTheSameBytes) {
    Load(kThreeAndOne);
    Mark({1, 0, 1, 0});
    const Atom kVcal = 4711;  // any atom number the display gave "VCAL"
    Answer vcal = Convert(kVcal);
    Answer string = Convert(XA_STRING);
    EXPECT_EQ(vcal.bytes, Exported({0, 2}, false)) << "the length leaves the 0 byte out";
    EXPECT_TRUE(vcal.terminated);
    EXPECT_EQ(string.bytes, vcal.bytes);
    EXPECT_EQ(vcal.type, kVcal) << "the type is the target asked for";
    EXPECT_EQ(string.type, static_cast<Atom>(XA_STRING));
    EXPECT_EQ(vcal.format, VCAL_DRAG_FORMAT);
    EXPECT_EQ(string.format, VCAL_DRAG_FORMAT);

    // A later request sees the selection in force then.
    Mark({0, 1, 0, 0});
    EXPECT_EQ(Convert(kVcal).bytes, Exported({1}, false));
}

TEST_F(DragTest, NoTreeGivesTheEmptyValue) {
    // Before any load (or after a failed one) nothing is published.
    SetVCalParams(nullptr, 0, nullptr);
    unsigned long length = 12345;
    EXPECT_NE(GetTableVCalData(nullptr, &length), 0);
    EXPECT_EQ(length, 0u);
    Answer a = Convert(XA_STRING);
    EXPECT_EQ(a.bytes, std::string(VCAL_DRAG_EMPTY_LENGTH, '\0'));
}

// With a display: the plain-text rendering walks the grid's rows, and the
// convert procedure interns the atoms of the target list on the widget's
// display.
class DragGridTest : public DragTest {
protected:
    void SetUp() override {
        std::string why = xtest::UnavailableReason();
        if (!why.empty()) GTEST_SKIP() << why;
        DragTest::SetUp();
        app_ = xtest::OpenApp(300, 300);
        grid_ = XtVaCreateManagedWidget("Grid1", xmlGridWidgetClass, app_.shell, XmNselectionPolicy,
                                        XmSELECT_MULTIPLE_ROW, nullptr);
        XmLGridAddColumns(grid_, XmCONTENT, 0, 2);
        XtAddCallback(grid_, XmNselectCallback, RowSelectCallback, nullptr);
        XtAddCallback(grid_, XmNdeselectCallback, RowDeselectCallback, nullptr);
        SetWidget(grid_);
    }

    static std::string Details(int row) {
        char* title = nullptr;
        char* body = nullptr;
        GetDetailsFromParam(RowRecord(GetNthRowData(row)), &title, &body);
        std::string text = std::string(title) + "|" + (body ? body : "");
        std::free(title);
        std::free(body);
        return text;
    }

    xtest::App app_;
    Widget grid_ = nullptr;
};

TEST_F(DragGridTest, SelectedRowsAsTitleBodyAndDashLine) {
    Load(
        Calendar("-//test//drag//EN", ShortEvent("One") + ShortEvent("Two") + ShortEvent("Three")));
    ASSERT_EQ(NumRows(), 3);
    XmLGridSelectRow(grid_, 2, True);  // row 0 is selected by the load
    ASSERT_EQ(HaveRowSelection(), 2);

    std::string first = Details(0), third = Details(2);
    ASSERT_EQ(first.compare(0, 4, "One|"), 0) << first;
    ASSERT_EQ(third.compare(0, 6, "Three|"), 0) << third;
    auto part = [](const std::string& details) {
        size_t bar = details.find('|');
        return details.substr(0, bar) + "\n" + details.substr(bar + 1) + "\n--------\n";
    };
    char* text = nullptr;
    unsigned long length = 0;
    GetTableTextData(&text, &length);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), part(first) + part(third));
    EXPECT_EQ(length, std::strlen(text));
    std::free(text);

    XmLGridDeselectAllRows(grid_, True);
    text = reinterpret_cast<char*>(1);
    length = 99;
    GetTableTextData(&text, &length);
    EXPECT_EQ(text, nullptr) << "no row selected";
    EXPECT_EQ(length, 0u);
}

TEST_F(DragGridTest, TargetsQueryGetsTheTargetList) {
    Load(kThreeAndOne);
    Display* d = XtDisplay(grid_);
    Atom query = XInternAtom(d, "TARGETS", False);
    Atom vcal = XInternAtom(d, "VCAL", False);
    Atom selection = 1, type = 0;
    XtPointer value = nullptr;
    unsigned long length = 0;
    int format = 0;
    ASSERT_TRUE(VCalConvertProc(grid_, &selection, &query, &type, &value, &length, &format));
    EXPECT_EQ(type, static_cast<Atom>(XA_ATOM));
    EXPECT_EQ(format, 32);
    ASSERT_EQ(length, 3u);
    const Atom* atoms = static_cast<const Atom*>(value);
    EXPECT_EQ(std::vector<Atom>(atoms, atoms + length),
              (std::vector<Atom>{query, vcal, XA_STRING}));
    XtFree(static_cast<char*>(value));

    // The offered targets still get the text.
    ASSERT_TRUE(VCalConvertProc(grid_, &selection, &vcal, &type, &value, &length, &format));
    EXPECT_EQ(std::string(static_cast<const char*>(value), length), Exported({0}, false));
    EXPECT_EQ(type, vcal);
    XtFree(static_cast<char*>(value));
}

}  // namespace
