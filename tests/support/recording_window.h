#pragma once

#include <windows.h>

#include <vector>

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// A hidden window that stands where the program expects its list view and
// records every list-view message sent to it. It reports no selection and the
// item count it was last given.
class RecordingWindow {
public:
    RecordingWindow();
    ~RecordingWindow();
    HWND hwnd() const { return window_; }
    std::vector<RecordedMessage> MessagesOf(UINT message) const;
    void Clear() { messages_.clear(); }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
    std::vector<RecordedMessage> messages_;
    int itemCount_ = 0;
};
