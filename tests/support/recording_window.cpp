/*
 * Stands in for a list view by noting the list-view messages it gets and giving simple fixed
 * answers. The constructor hands its own address to the window, where Proc finds it again for
 * later messages. The object must therefore stay where it was built for as long as the window
 * lives.
 */
#include "tests/support/recording_window.h"

#include <commctrl.h>

namespace {
const char kClassName[] = "OstrevaneTestRecorder";
}

RecordingWindow::RecordingWindow()
{
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Proc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);
    window_ = CreateWindowExA(0, kClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleA(nullptr), this);
}

RecordingWindow::~RecordingWindow()
{
    DestroyWindow(window_);
}

std::vector<RecordedMessage> RecordingWindow::MessagesOf(UINT message) const
{
    std::vector<RecordedMessage> found;
    for (const RecordedMessage &m : messages_) {
        if (m.message == message)
            found.push_back(m);
    }
    return found;
}

std::vector<RecordedMessage> RecordingWindow::Changes() const
{
    std::vector<RecordedMessage> found;
    for (const RecordedMessage &m : messages_) {
        if (m.message == LVM_SETITEMCOUNT || m.message == LVM_REDRAWITEMS || m.message == LVM_SETITEMSTATE ||
            m.message == LVM_SETSELECTIONMARK)
            found.push_back(m);
    }
    return found;
}

LRESULT CALLBACK RecordingWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCTA *>(lParam);
        // Messages that arrive before this one find no object and go to the default procedure.
        // WM_NCCREATE itself must go there too, or the window would not be created.
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<RecordingWindow *>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self && message >= LVM_FIRST && message < LVM_FIRST + 0x100) {
        // Recorded before it is answered, so questions are in the list as well. Parameters are
        // kept as raw numbers: what a pointer in lParam led to may be gone when a test looks at
        // it.
        self->messages_.push_back(RecordedMessage{message, wParam, lParam});
        if (message == LVM_SETITEMCOUNT)
            self->itemCount_ = static_cast<int>(wParam);
        if (message == LVM_GETITEMCOUNT)
            return self->itemCount_;
        if (message == LVM_GETCOUNTPERPAGE)
            return kRowsPerPage;
        // -1 means "none" to both questions; 0 also answers LVM_GETTOPINDEX, as a list scrolled to
        // the top would.
        return message == LVM_GETNEXTITEM || message == LVM_GETSELECTIONMARK ? -1 : 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
