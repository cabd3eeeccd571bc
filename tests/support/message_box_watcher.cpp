/*
 * Follows dialogs on one thread from creation through first activation to destruction, recording
 * the caption and text of each at that activation. HookProc then queues the box in pending_ and
 * sets a timer, and DeferredProc hands the queued boxes to the handler. Both callbacks reach the
 * object through active.
 */
#include "tests/support/message_box_watcher.h"

#include <algorithm>

namespace {

// The callbacks are given no object pointer, so there is room for one watcher at a time: a second
// would take the first one's place.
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
    // A static without text is passed over; the first with text ends the enumeration.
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
    // This is the class of Windows dialogs in general, so other dialogs count as well as message
    // boxes.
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
    // Posted, not sent, so the handler returns before the box acts on it.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

// A box is counted once, when it is created; activation can come again while
// other programs' windows take the focus, so it only marks when the box is
// ready to be read.
LRESULT CALLBACK MessageBoxWatcher::HookProc(int code, WPARAM wParam, LPARAM lParam)
{
    MessageBoxWatcher *self = active;
    HWND window = reinterpret_cast<HWND>(wParam);
    if (self && code == HCBT_CREATEWND && IsDialogBox(window)) {
        self->open_.push_back(window);
        self->undescribed_.push_back(window);
        ++self->openNow_;
    }
    if (self && code == HCBT_ACTIVATE) {
        auto it = std::find(self->undescribed_.begin(), self->undescribed_.end(), window);
        if (it != self->undescribed_.end()) {
            self->undescribed_.erase(it);
            SeenMessageBox seen;
            seen.caption = WindowText(window);
            EnumChildWindows(window, FindStaticText, reinterpret_cast<LPARAM>(&seen.text));
            self->seen_.push_back(seen);
            self->pending_.push_back(window);
            // The handler runs from the box's modal loop, not inside the hook.
            SetTimer(nullptr, 0, 1, DeferredProc);
        }
    }
    // Other windows are destroyed on this thread too; only those counted at creation lower
    // openNow_.
    if (self && code == HCBT_DESTROYWND) {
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
    // A timer set before the watcher went can still fire after it.
    if (!self)
        return;
    std::vector<HWND> boxes;
    // Emptied before the handlers run, so a box that opens meanwhile waits for its own timer. If
    // two boxes share one firing, the later timer finds nothing left.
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
