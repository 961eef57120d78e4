/*
 * Drives a CreatorState through its calls and compares the outcome as text. The capture tests
 * begin a capture, record fixed clicks and match the resulting steps as compact JSON; the list
 * test adds delays and reads their seconds, the selection and the insertion point as one short
 * string. Each test, and each case of the table, starts from a fresh state, but the calls of the
 * list test build on one another, so their order matters.
 */
#include "shell/creator.hpp"

#include <gtest/gtest.h>

namespace velka::shell {
namespace {

// The two points differ by (100, 200), which is the window's origin on the screen; the drag test
// relies on it.
const CapturedClick CLICK{{110, 220}, {10, 20}, reinterpret_cast<HWND>(77), "门"};

// The steps as text, with the window's two members cut to "@".
std::string text_of(const CreatorState::Steps& steps) {
    auto text = compact_json(steps);
    const std::string window = R"("window_hwnd":77,"window_title":"门")";
    // Searching from the start again still ends, as "@" never contains the text it replaces.
    for (auto at = text.find(window); at != std::string::npos; at = text.find(window)) {
        text.replace(at, window.size(), "@");
    }
    // Drops the brackets of the array, so an empty list gives an empty string.
    return text.substr(1, text.size() - 2);
}

// The seconds of a list of delays, "*" after the selected one and "|" where new steps go.
std::string rows_of(const CreatorState& creator) {
    const Json state = creator.snapshot();
    std::string rows;
    for (std::size_t row = 0; row < creator.steps().size(); ++row) {
        rows += std::to_string(creator.steps()[row]["seconds"].get<int>());
        if (state["selected"] == row) rows += '*';
        if (state["insert_after"] == row) rows += '|';
    }
    return rows;
}

TEST(Creator, RecordsEachKindOfCaptureAsItsSteps) {
    // The "~" delimiter is needed because the description holds a closing bracket followed by a
    // quote, which would end a plain raw string. The trailing comma joins this click to the step
    // after it.
    const std::string into_field =
        R"~({"type":"click","x":10,"y":20,@,"description":"点击输入框 (10, 20)"},)~";
    const std::pair<Capture, std::string> cases[] = {
        {{CaptureKind::Click},
         R"({"type":"click","x":10,"y":20,@,"description":"鼠标左键单击 (10, 20) - 门"})"},
        {{CaptureKind::CtrlClick},
         R"({"type":"ctrl_click","x":10,"y":20,@,"description":"Ctrl+鼠标左键单击 (10, 20) - 门"})"},
        {{CaptureKind::Input, "先清空再输入", "18"},
         into_field + R"({"type":"input","input_type":"先清空再输入","text":"18",@,)"
                      R"("description":"输入: 先清空再输入 - \"18\""})"},
        {{CaptureKind::CalcInput, "", "-2"},
         into_field + R"({"type":"input","input_type":"在数字后输入","text":"-2",@,)"
                      R"("description":"输入: 在数字后输入 - \"-2\""},)"
                      R"({"type":"auto_calculate",@,"description":"执行自动计算"})"},
        {{CaptureKind::Paste, "在数字前粘贴"},
         into_field +
             R"({"type":"paste","paste_type":"在数字前粘贴",@,"description":"粘贴: 在数字前粘贴"})"},
        {{CaptureKind::Edit, "全选并复制"},
         into_field +
             R"({"type":"edit","action":"全选并复制",@,"description":"编辑: 全选并复制"})"},
        {{CaptureKind::PasteDirect},
         into_field + R"~({"type":"key","key":"ctrl+v",@,"description":"粘贴 (Ctrl+V)"})~"},
    };
    for (const auto& [capture, expected] : cases) {
        CreatorState creator;
        creator.begin_capture(capture);
        EXPECT_EQ(text_of(creator.record(CLICK)), expected);
        EXPECT_TRUE(creator.record(CLICK).empty()) << "one click ends the capture";
        // The second click must also leave the stored list as the first one made it.
        EXPECT_EQ(text_of(creator.steps()), expected);
    }
}

TEST(Creator, ADragEndsInTheWindowWhereItBegan) {
    CreatorState creator;
    creator.begin_capture({CaptureKind::Drag});
    EXPECT_TRUE(creator.record(CLICK).empty());
    EXPECT_TRUE(creator.capturing());
    // Just the screen point of the second click counts: (150, 200) less the first window's origin
    // (100, 200) gives (50, 0). Its own inner point and title do not appear in the step.
    EXPECT_EQ(text_of(creator.record({{150, 200}, {1, 1}, nullptr, "别的窗口"})),
              R"({"type":"drag","start_x":10,"start_y":20,"end_x":50,"end_y":0,@,)"
              R"("description":"鼠标拖拽 (10,20) → (50,0) - 门"})");
}

TEST(Creator, ACancelledDragLeavesNothingToTheNextCapture) {
    CreatorState creator;
    creator.begin_capture({CaptureKind::Drag});
    creator.record({{1, 1}, {1, 1}, nullptr, ""});
    creator.cancel_capture();
    EXPECT_TRUE(creator.record(CLICK).empty());
    creator.begin_capture({CaptureKind::Click});
    // A click step has "x", whereas a drag step would have "start_x".
    EXPECT_EQ(creator.record(CLICK).at(0)["x"], 10);
}

TEST(Creator, KeepsSelectionAndInsertionInStepWithTheList) {
    CreatorState creator;
    for (const int seconds : {1, 2, 3}) creator.add_delay(seconds);
    // Adding delays selects none of them, so there is no row to insert after.
    EXPECT_EQ(creator.toggle_insert().error().text(), "请先选中一行再点插入");

    creator.select(0);
    // Row 0 cannot move up and, below, the last row cannot move down; both calls leave the order
    // alone.
    creator.move_up();
    EXPECT_EQ(creator.toggle_insert().value(), true);
    creator.select(2);
    creator.move_down();
    creator.add_delay(4);
    creator.add_delay(5);
    // 4 went in after 1 and 5 after 4, so the insertion point moved from row 0 to row 2, and the
    // selected 3 from row 2 to row 4.
    EXPECT_EQ(rows_of(creator), "145|23*");
    creator.move_up();
    EXPECT_EQ(rows_of(creator), "145|3*2");
    creator.select(0);
    creator.delete_selected();
    // The first deletion cleared the selection, so this one removes nothing.
    creator.delete_selected();
    EXPECT_EQ(rows_of(creator), "45|32");

    creator.select(3);
    for (int i = 0; i < 3; ++i) creator.undo();
    // Of 4, 5, 3, 2 just the first is left; the selection on row 3 is gone and the insertion point
    // fell back from row 1 to row 0.
    EXPECT_EQ(rows_of(creator), "4|");
    creator.undo();
    // The list is already empty here; neither this nor selecting row 0 may leave a mark on the
    // delay added next.
    creator.undo();
    creator.select(0);
    creator.add_delay(6);
    EXPECT_EQ(rows_of(creator), "6");
}

}  // namespace
}  // namespace velka::shell
