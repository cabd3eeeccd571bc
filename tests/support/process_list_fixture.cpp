#include "tests/support/process_list_fixture.h"

#include "process/cell_text.h"
#include "process/path_cache.h"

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

void ProcessListTest::SetUp()
{
    ProcessTable.clear();
    ForgetPathsOfGoneProcesses();
    ShellState = ShellStateRecord{};
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);

    WNDCLASSA parentClass = {};
    parentClass.lpfnWndProc = ListParentProc;
    parentClass.hInstance = GetModuleHandleA(nullptr);
    parentClass.lpszClassName = kParentClass;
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
    for (int i = 0; i < 4; ++i)
        SendMessageA(list_, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&column));
    ShellState.listView = list_;
}

void ProcessListTest::TearDown()
{
    DestroyWindow(parent_);
    ShellState = ShellStateRecord{};
    ProcessTable.clear();
    ForgetPathsOfGoneProcesses();
}

std::string ProcessListTest::CellText(int row, int column, int bufferSize) const
{
    std::vector<char> buffer(bufferSize + 1, '\0');
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = bufferSize;
    SendMessageA(list_, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    return std::string(buffer.data());
}

void ProcessListTest::SelectRows(const std::vector<int> &rows) const
{
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    SendMessageA(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    // As a click would: the first row chosen takes the focus too.
    for (int row : rows) {
        item.state = row == rows.front() ? LVIS_SELECTED | LVIS_FOCUSED : LVIS_SELECTED;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list_, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
}

std::vector<int> ProcessListTest::SelectedRows() const
{
    std::vector<int> rows;
    for (int row = static_cast<int>(SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         row >= 0; row = static_cast<int>(SendMessageA(list_, LVM_GETNEXTITEM, row, LVNI_SELECTED)))
        rows.push_back(row);
    return rows;
}

int ProcessListTest::FocusedRow() const
{
    return static_cast<int>(SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

int ProcessListTest::ItemCount() const
{
    return static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
}

int ProcessListTest::RowOf(DWORD processId)
{
    int index = 0;
    for (const PROCESSENTRY32 &row : ProcessTable) {
        if (row.th32ProcessID == processId)
            return index;
        ++index;
    }
    return -1;
}
