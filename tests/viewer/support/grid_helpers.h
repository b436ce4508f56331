// grid_helpers.h: small helpers for tests of the XmLGrid widget: a shell
// with one grid, cell texts in and out, and a recorder of the select and
// deselect callbacks.
#ifndef VCAL_TESTS_VIEWER_GRID_HELPERS_H
#define VCAL_TESTS_VIEWER_GRID_HELPERS_H

#include "grid/Grid.h"
#include "viewer/support/xtest_env.h"

#include <Xm/Xm.h>

#include <string>
#include <vector>

namespace gridtest {

inline void SetText(Widget grid, unsigned char rowType, int row, int column, const char* text) {
    XmString s = XmStringCreateLocalized(const_cast<char*>(text));
    XtVaSetValues(grid, XmNrowType, rowType, XmNrow, row, XmNcolumn, column, XmNcellString, s,
                  nullptr);
    XmStringFree(s);  // the grid keeps its own copy
}

// The cell's text, "<null>" for a cell without one.
inline std::string GetText(Widget grid, unsigned char rowType, int row, int column) {
    XmString s = nullptr;
    XtVaGetValues(grid, XmNrowType, rowType, XmNrow, row, XmNcolumn, column, XmNcellString, &s,
                  nullptr);
    if (!s) return "<null>";
    char* text = static_cast<char*>(
        XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL));
    std::string out = text ? text : "";
    XtFree(text);
    XmStringFree(s);
    return out;
}

inline int IntValue(Widget w, const char* name) {
    int v = -12345;
    XtVaGetValues(w, name, &v, nullptr);
    return v;
}

// Records every select and deselect callback as "+row" / "-row".
struct Recorder {
    std::vector<std::string> calls;
    std::vector<int> countsSeen;  // selected-row count inside each callback

    void Attach(Widget grid) {
        XtAddCallback(grid, XmNselectCallback, &Recorder::OnChange, this);
        XtAddCallback(grid, XmNdeselectCallback, &Recorder::OnChange, this);
    }
    std::string Joined() const {
        std::string out;
        for (const std::string& c : calls) out += (out.empty() ? "" : " ") + c;
        return out;
    }
    void Clear() {
        calls.clear();
        countsSeen.clear();
    }
    static void OnChange(Widget w, XtPointer client, XtPointer call) {
        auto* self = static_cast<Recorder*>(client);
        auto* cbs = static_cast<XmLGridCallbackStruct*>(call);
        self->calls.push_back((cbs->reason == XmCR_SELECT_ROW ? "+" : "-") +
                              std::to_string(cbs->row));
        self->countsSeen.push_back(XmLGridGetSelectedRowCount(w));
    }
};

// The selected rows as "1 2 5".
inline std::string SelectedRows(Widget grid) {
    int n = XmLGridGetSelectedRowCount(grid);
    std::vector<int> rows(n > 0 ? n : 1);
    int got = XmLGridGetSelectedRows(grid, rows.data(), n);
    std::string out;
    for (int i = 0; i < got; ++i) out += (i ? " " : "") + std::to_string(rows[i]);
    return out;
}

}  // namespace gridtest

#endif  // VCAL_TESTS_VIEWER_GRID_HELPERS_H
