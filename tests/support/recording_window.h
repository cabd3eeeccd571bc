#pragma once

#include <windows.h>

#include <ostream>
#include <vector>

struct RecordedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

inline bool operator==(const RecordedMessage &a, const RecordedMessage &b)
{
    return a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam;
}

// Printed by message name (tests/support/message_sequence.cpp).
std::ostream &operator<<(std::ostream &out, const RecordedMessage &m);

// A hidden window that stands where the program expects its list view and
// records every list-view message sent to it. It reports no selection and no
// selection mark, the item count it was last given, and a page of kRowsPerPage
// rows from the top.
class RecordingWindow {
public:
    static constexpr int kRowsPerPage = 20;
    RecordingWindow();
    ~RecordingWindow();
    HWND hwnd() const { return window_; }
    std::vector<RecordedMessage> MessagesOf(UINT message) const;
    // The messages that change what the list shows, in the order sent: count,
    // redraws, item states and the selection mark; the questions are left out.
    std::vector<RecordedMessage> Changes() const;
    void Clear() { messages_.clear(); }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND window_ = nullptr;
    std::vector<RecordedMessage> messages_;
    int itemCount_ = 0;
};
