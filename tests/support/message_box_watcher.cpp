#include "tests/support/message_box_watcher.h"

#include <algorithm>

namespace {

MessageBoxWatcher *active = nullptr;

std::string WindowText(HWND window)
{
    char text[512] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK FindStaticText(HWND child, LPARAM lParam)
{
    char className[32] = {};
    GetClassNameA(child, className, sizeof className);
    std::string text = WindowText(child);
    if (lstrcmpiA(className, "Static") == 0 && !text.empty()) {
        *reinterpret_cast<std::string *>(lParam) = text;
        return FALSE;
    }
    return TRUE;
}

bool IsDialogBox(HWND window)
{
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    return lstrcmpA(className, "#32770") == 0;
}

} // namespace

MessageBoxWatcher::MessageBoxWatcher()
{
    active = this;
    handler_ = PressOk;
    hook_ = SetWindowsHookExA(WH_CBT, HookProc, nullptr, GetCurrentThreadId());
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    UnhookWindowsHookEx(hook_);
    active = nullptr;
}

void MessageBoxWatcher::PressOk(HWND box)
{
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK MessageBoxWatcher::HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    MessageBoxWatcher *self = active;
    if (self && code == HCBT_ACTIVATE) {
        HWND box = reinterpret_cast<HWND>(wParam);
        bool known = std::find(self->open_.begin(), self->open_.end(), box) != self->open_.end();
        if (IsDialogBox(box) && !known) {
            SeenMessageBox seen;
            seen.caption = WindowText(box);
            EnumChildWindows(box, FindStaticText, reinterpret_cast<LPARAM>(&seen.text));
            self->seen_.push_back(seen);
            self->open_.push_back(box);
            ++self->openNow_;
            self->pending_.push_back(box);
            // The handler runs from the box's modal loop, not inside the hook.
            SetTimer(nullptr, 0, 1, DeferredProc);
        }
    }
    if (self && code == HCBT_DESTROYWND) {
        HWND window = reinterpret_cast<HWND>(wParam);
        auto it = std::find(self->open_.begin(), self->open_.end(), window);
        if (it != self->open_.end()) {
            self->open_.erase(it);
            --self->openNow_;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CALLBACK MessageBoxWatcher::DeferredProc(HWND, UINT, UINT_PTR timer, DWORD)
{
    KillTimer(nullptr, timer);
    MessageBoxWatcher *self = active;
    if (!self)
        return;
    std::vector<HWND> boxes;
    boxes.swap(self->pending_);
    for (HWND box : boxes)
        self->handler_(box);
}

std::string MessageBoxWatcher::Describe() const
{
    std::string all;
    for (const SeenMessageBox &box : seen_)
        all += "[" + box.caption + "] says [" + box.text + "]\n";
    return all;
}
