#include <thread>

#include "base/text.hpp"
#include "dlls/uiaprobe/automation.hpp"
#include "dlls/uiaprobe/exports.hpp"
#include "tests/rig/dll.hpp"
#include "tests/rig/rig.hpp"

namespace velka::uiaprobe {
namespace {

// Within a moment.
bool answers(HWND window) {
    DWORD_PTR answer = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 100, &answer) != 0;
}

bool is_in_apartment() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier));
}

class Uiaprobe : public testing::Test {
protected:
    void TearDown() override { DLL(cleanup_uia)(); }

    static Element own(UiaHandle handle) {
        Element element;
        *element.GetAddressOf() = handle;  // MinGW's Attach would add a reference
        return element;
    }

    Element control(const wchar_t* id) const {
        return own(DLL(find_element_by_automationid_and_type)(window, id, 0));
    }

    std::string take(wchar_t* text) const {
        std::string copy = text != nullptr ? to_utf8(text) : "(null)";
        DLL(free_string)(text);
        return copy;
    }

    std::string id_of(UiaHandle element) const {
        wchar_t* id = nullptr;
        DLL(get_element_automation_id)(element, &id);
        return take(id);
    }

    [[nodiscard]] std::string focused_id() const {
        return id_of(own(DLL(get_focused_element)()).Get());
    }

    os::Library dll = rig::load_shipped("uiaprobe.dll");
    rig::Target target;
    HWND window = target.window();
};

TEST_F(Uiaprobe, ExportsExactlyItsInterface) {
    EXPECT_EQ(rig::exported_names(L"uiaprobe.dll"),
              "cleanup_uia clear_control_cache click_button_by_automationid_in_window "
              "click_button_in_element click_button_in_window click_element "
              "click_element_by_name_and_type element_from_point find_all_buttons_in_window "
              "find_buttons_by_automationid_in_window find_element_by_automationid_and_type "
              "find_element_by_name_and_type free_string get_cache_size get_element_automation_id "
              "get_element_info get_element_rect get_element_refcount get_focused_element "
              "get_root_element_from_window get_text_from_element is_element_enabled "
              "is_element_valid is_text_edit_control_from_element release_button_array "
              "release_element set_element_focus set_text_to_element");
}

TEST_F(Uiaprobe, ComLastsOnEachThreadUntilTheCleanUp) {
    target.focus("width");
    // The thread that made the shared object is gone when the next one uses it.
    for (int round = 0; round < 3; ++round) {
        std::jthread([&] { EXPECT_EQ(focused_id(), "width"); }).join();
    }
    std::jthread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        EXPECT_EQ(DLL(get_focused_element)(), nullptr);
        CoUninitialize();
    }).join();

    EXPECT_EQ(id_of(own(DLL(element_from_point)(800, 150)).Get()), "height");
    EXPECT_TRUE(is_in_apartment());
    DLL(cleanup_uia)();
    EXPECT_FALSE(is_in_apartment());
    EXPECT_EQ(focused_id(), "width");
}

TEST_F(Uiaprobe, ReadsAndWritesText) {
    const Element field = control(L"width");
    EXPECT_EQ(take(DLL(get_text_from_element)(field.Get())), "");
    EXPECT_TRUE(DLL(set_text_to_element)(field.Get(), L"衣柜 600"));
    EXPECT_EQ(target.text("width"), "衣柜 600");
    EXPECT_EQ(take(DLL(get_text_from_element)(field.Get())), "衣柜 600");

    // A read-only field is read through its document.
    SendMessageW(FindWindowExW(window, nullptr, L"EDIT", nullptr), EM_SETREADONLY, TRUE, 0);
    EXPECT_FALSE(DLL(set_text_to_element)(field.Get(), L"1"));
    EXPECT_EQ(take(DLL(get_text_from_element)(field.Get())), "衣柜 600");

    target.ask("add_control", "", "STATIC", "label", "宽", 10, 10);
    EXPECT_TRUE(DLL(set_text_to_element)(control(L"label").Get(), L"高"));
    EXPECT_EQ(target.text("label"), "高");
    EXPECT_EQ(take(DLL(get_text_from_element)(nullptr)), "(null)");
}

TEST_F(Uiaprobe, TellsTextFieldsFromOtherControls) {
    const auto is_text_edit = DLL(is_text_edit_control_from_element);
    target.ask("open", "备注", "MyRichTextBox");
    EXPECT_EQ(is_text_edit(control(L"width").Get()), 1);
    EXPECT_EQ(is_text_edit(own(DLL(get_root_element_from_window)(target.window("备注"))).Get()), 1);
    EXPECT_EQ(is_text_edit(control(L"ok").Get()), 0);
    EXPECT_EQ(is_text_edit(control(L"ok").Get()), 0);
    EXPECT_EQ(DLL(get_cache_size)(), 3);
    DLL(clear_control_cache)();
    EXPECT_EQ(DLL(get_cache_size)(), 0);
}

// A control that cannot be asked is neither a field nor not one, and no verdict is kept for it:
// one whose window is gone, and one whose program reads no message for a while.
TEST_F(Uiaprobe, GivesNoVerdictWhereTheControlCannotBeAsked) {
    const auto is_text_edit = DLL(is_text_edit_control_from_element);
    const Element field = control(L"width");
    HWND dialog = target.open_dialog("门");
    const Element gone = own(DLL(find_element_by_name_and_type)(dialog, L"确定", 0));
    target.close_dialog("门");
    EXPECT_EQ(is_text_edit(gone.Get()), -1);
    EXPECT_EQ(is_text_edit(nullptr), -1);

    target.ask("stall", 5000);
    ASSERT_SOON(!answers(window)) << "the target never stalled";
    EXPECT_EQ(is_text_edit(field.Get()), -1);
    EXPECT_EQ(DLL(get_cache_size)(), 0);
    EXPECT_SOON(is_text_edit(field.Get()) == 1) << "once the target reads its messages again";
}

TEST_F(Uiaprobe, DescribesAnElementForAsLongAsItExists) {
    HWND dialog = target.open_dialog("门");
    const Element button = own(DLL(find_element_by_name_and_type)(dialog, L"确定", 0));
    wchar_t* name = nullptr;
    int type = 0;
    ASSERT_TRUE(DLL(get_element_info)(button.Get(), nullptr, nullptr, &name, &type));
    EXPECT_EQ(std::pair(take(name), type), std::pair(std::string("确定"), UIA_ButtonControlTypeId));
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    ASSERT_TRUE(DLL(get_element_rect)(button.Get(), &left, &top, &right, &bottom));
    EXPECT_EQ(std::tuple(left, top, right, bottom), std::tuple(520, 520, 680, 546));
    EXPECT_EQ(DLL(get_element_refcount)(button.Get()), 1U);
    EXPECT_TRUE(DLL(set_element_focus)(button.Get()));
    // Found with what a field is asked, the focused element still goes with its window.
    const Element focused = own(DLL(get_focused_element)());
    ASSERT_TRUE(focused);

    EXPECT_EQ(DLL(is_element_enabled)(button.Get()), 1);
    target.ask("enable", "dialog-ok", false);
    EXPECT_EQ(DLL(is_element_enabled)(button.Get()), 0);
    EXPECT_FALSE(DLL(click_element)(button.Get()));
    EXPECT_TRUE(DLL(is_element_valid)(button.Get()));
    target.close_dialog("门");
    EXPECT_EQ(DLL(is_element_enabled)(button.Get()), -1);
    EXPECT_FALSE(DLL(is_element_valid)(button.Get()));
    EXPECT_FALSE(DLL(is_element_valid)(focused.Get()));
}

// A button of the target takes the focus when it is pressed.
TEST_F(Uiaprobe, SearchesPassOverWhatIsNotOnTheScreen) {
    target.ask("add_control", "", "STATIC", "label", "确定", 10, 10);
    target.ask("add_control", "", "BUTTON", "second", "确定", 10, 50);
    target.ask("add_control", "", "BUTTON", "third", "确定", 10, 90);
    target.ask("hide", "ok");

    const auto find = DLL(find_element_by_name_and_type);
    EXPECT_EQ(id_of(own(find(window, L"确定", 0)).Get()), "label");
    EXPECT_EQ(id_of(own(find(window, L"确定", UIA_ButtonControlTypeId)).Get()), "second");
    EXPECT_EQ(find(window, nullptr, 0), nullptr);

    UiaHandle* buttons = nullptr;
    EXPECT_EQ(DLL(find_buttons_by_automationid_in_window)(window, L"ok", &buttons), 0);
    EXPECT_EQ(buttons, nullptr);
    ASSERT_EQ(DLL(find_all_buttons_in_window)(window, L"确定", &buttons), 2);
    EXPECT_EQ(id_of(buttons[1]), "third");
    DLL(release_button_array)(buttons, 2);

    EXPECT_FALSE(DLL(click_button_by_automationid_in_window)(window, L"ok"));
    EXPECT_TRUE(DLL(click_button_by_automationid_in_window)(window, L"third"));
    EXPECT_EQ(focused_id(), "third");
    EXPECT_TRUE(DLL(click_element_by_name_and_type)(window, L"确定", UIA_ButtonControlTypeId));
    EXPECT_EQ(focused_id(), "second");
    EXPECT_TRUE(DLL(click_button_in_window)(window, L"确定"));
    EXPECT_EQ(focused_id(), "ok");
}

}  // namespace
}  // namespace velka::uiaprobe
