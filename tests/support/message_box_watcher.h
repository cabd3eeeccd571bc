#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct SeenMessageBox {
    std::string caption;
    std::string text;
};

// Watches this thread for real message boxes through a CBT hook. Each box is
// recorded when it first activates; then, from inside the box's own modal loop,
// the handler runs (by default it presses OK).
class MessageBoxWatcher {
public:
    using Handler = std::function<void(HWND box)>;
    MessageBoxWatcher();
    ~MessageBoxWatcher();

    void OnOpen(Handler handler) { handler_ = std::move(handler); }
    const std::vector<SeenMessageBox> &seen() const { return seen_; }
    int openNow() const { return openNow_; }
    // Every box seen, for failure messages.
    std::string Describe() const;

    static void PressOk(HWND box);

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam);
    static void CALLBACK DeferredProc(HWND, UINT, UINT_PTR timer, DWORD);

    HHOOK hook_ = nullptr;
    Handler handler_;
    std::vector<SeenMessageBox> seen_;
    std::vector<HWND> pending_;
    std::vector<HWND> open_;
    std::vector<HWND> undescribed_;
    int openNow_ = 0;
};
