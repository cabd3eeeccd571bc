#pragma once

#include "tests/support/recording_window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

// Expected messages as a table, in the manner of Wine's message-sequence
// tests: each entry says which parameters to compare and whether it may be
// missing.
enum SequenceFlags : unsigned {
    kWParam = 1,   // compare wParam
    kLParam = 2,   // compare lParam
    kBoth = kWParam | kLParam,
    kOptional = 4, // may be absent; skipped when the next message is another
};

struct ExpectedMessage {
    UINT message;
    unsigned flags;
    WPARAM wParam;
    LPARAM lParam;
};

// The name of a list-view message, or null for one it does not know.
const char *ListMessageName(UINT message);

// Walks both sequences together; on a mismatch the failure prints expected
// and actual side by side, by message name.
::testing::AssertionResult SequenceIs(const std::vector<ExpectedMessage> &expected,
                                      const std::vector<RecordedMessage> &actual);
