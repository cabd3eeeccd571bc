/*
 * Sets up a virtual list view for each test and puts it where the program looks for its list.
 * SetUp resets the program's state, builds a hidden parent and the list in it, and stores the list
 * in ShellState; the list holds no text, so it asks the parent, which answers through GetCellText.
 * TearDown undoes this in reverse.
 */
#include "tests/support/process_list_fixture.h"

#include "process/cell_text.h"

#include <commctrl.h>

#include <algorithm>

namespace {

const char kParentClass[] = "OstrevaneTestListParent";

LRESULT CALLBACK ListParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NOTIFY) {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        if (header->code == LVN_GETDISPINFOA) {
            GetCellText(reinterpret_cast<NMLVDISPINFOA *>(header));
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

void ProcessList::SetUp()
{
    ResetProgramState();
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSA parentClass = {};
    parentClass.lpfnWndProc = ListParentProc;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.lpszClassName = kParentClass;
    // When an earlier test in this process has registered the class, this call fails and the
    // window below uses that registration, so the result is not checked.
    RegisterClassA(&parentClass);
    parent_ = CreateWindowExA(0, kParentClass, "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, parent_);
    list_ = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS,
                            0, 0, 600, 400, parent_, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, list_);
    LVCOLUMNA column = {};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = 100;
    column.pszText = const_cast<char *>("column");
    for (int i = 0; i < kColumnCount; ++i)
        SendMessageA(list_, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    ShellState.listView = list_;
}

void ProcessList::TearDown()
{
    // Destroying the parent destroys the list too, while the program state its notifications may
    // read is still there.
    DestroyWindow(parent_);
    ResetProgramState();
}

void ProcessList::StartChildrenInListOrder(int count)
{
    for (int i = 0; i < count; ++i) {
        children_.push_back(std::make_unique<ChildProcess>());
        ASSERT_TRUE(children_.back()->StartIdle());
    }
    // The children have rows only once the table has been refreshed, so the sort has to come after
    // it.
    RefreshProcessTable();
    std::sort(children_.begin(), children_.end(),
              [](const std::unique_ptr<ChildProcess> &a, const std::unique_ptr<ChildProcess> &b) {
                  return RowOf(a->pid()) < RowOf(b->pid());
              });
    // An absent child has row -1 and would have sorted to the front.
    for (const auto &started : children_)
        ASSERT_GE(RowOf(started->pid()), 0);
}
