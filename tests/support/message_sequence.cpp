/*
 * Compares the messages a window received with a table of expected ones and turns both into
 * readable text. SequenceIs walks the two lists with one index each, asking Matches about the
 * current pair, and on a mismatch prints both lists through Describe. Describe takes its names
 * from a fixed table by way of ListMessageName, and the stream operator uses the same text, so a
 * recorded message reads alike in either place.
 */
#include "tests/support/message_sequence.h"

#include <commctrl.h>

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

struct Named {
    UINT message;
    const char *name;
};

// Every list-view message that the program or its tests send.
const Named kListMessages[] = {
    {LVM_GETITEMCOUNT, "LVM_GETITEMCOUNT"},
    {LVM_SETITEMCOUNT, "LVM_SETITEMCOUNT"},
    {LVM_REDRAWITEMS, "LVM_REDRAWITEMS"},
    {LVM_GETNEXTITEM, "LVM_GETNEXTITEM"},
    {LVM_SETITEMSTATE, "LVM_SETITEMSTATE"},
    {LVM_GETITEMSTATE, "LVM_GETITEMSTATE"},
    {LVM_SETSELECTIONMARK, "LVM_SETSELECTIONMARK"},
    {LVM_GETSELECTIONMARK, "LVM_GETSELECTIONMARK"},
    {LVM_GETTOPINDEX, "LVM_GETTOPINDEX"},
    {LVM_GETCOUNTPERPAGE, "LVM_GETCOUNTPERPAGE"},
    {LVM_GETITEMRECT, "LVM_GETITEMRECT"},
    {LVM_SCROLL, "LVM_SCROLL"},
    {LVM_ENSUREVISIBLE, "LVM_ENSUREVISIBLE"},
    {LVM_GETSELECTEDCOUNT, "LVM_GETSELECTEDCOUNT"},
    {LVM_GETITEMTEXTA, "LVM_GETITEMTEXTA"},
    {LVM_GETITEMTEXTW, "LVM_GETITEMTEXTW"},
    {LVM_INSERTCOLUMNA, "LVM_INSERTCOLUMNA"},
    {LVM_GETCOLUMNA, "LVM_GETCOLUMNA"},
    {LVM_GETEXTENDEDLISTVIEWSTYLE, "LVM_GETEXTENDEDLISTVIEWSTYLE"},
    {LVM_SETEXTENDEDLISTVIEWSTYLE, "LVM_SETEXTENDEDLISTVIEWSTYLE"},
    {LVM_FINDITEMA, "LVM_FINDITEMA"},
    {LVM_FINDITEMW, "LVM_FINDITEMW"},
    {LVM_GETHEADER, "LVM_GETHEADER"},
    {LVM_DELETEALLITEMS, "LVM_DELETEALLITEMS"},
    {LVM_UPDATE, "LVM_UPDATE"},
};

std::string Describe(UINT message, WPARAM wParam, LPARAM lParam, unsigned flags)
{
    std::ostringstream out;
    if (const char *name = ListMessageName(message))
        out << name;
    else
        out << "message 0x" << std::hex << message << std::dec;
    // A parameter that is not compared prints as *, so the dump shows no value that Matches
    // ignores: kWParam alone with wParam 3 gives "(3, *)".
    out << "(" << ((flags & kWParam) ? std::to_string(static_cast<long long>(wParam)) : std::string("*")) << ", "
        << ((flags & kLParam) ? std::to_string(static_cast<long long>(lParam)) : std::string("*")) << ")";
    if (flags & kOptional)
        out << " optional";
    return out.str();
}

bool Matches(const ExpectedMessage &expected, const RecordedMessage &actual)
{
    return expected.message == actual.message && (!(expected.flags & kWParam) || expected.wParam == actual.wParam) &&
           (!(expected.flags & kLParam) || expected.lParam == actual.lParam);
}

} // namespace

const char *ListMessageName(UINT message)
{
    for (const Named &named : kListMessages) {
        if (named.message == message)
            return named.name;
    }
    return nullptr;
}

std::ostream &operator<<(std::ostream &out, const RecordedMessage &m)
{
    return out << Describe(m.message, m.wParam, m.lParam, kBoth);
}

::testing::AssertionResult SequenceIs(const std::vector<ExpectedMessage> &expected,
                                      const std::vector<RecordedMessage> &actual)
{
    // A match advances both indexes; an optional entry that does not fit advances e alone. With A,
    // optional B, C expected and A, C received, B is passed at e = 1, C matches, and the walk ends
    // at e = 3, a = 2. Nothing is taken back: an optional entry that fits uses up the message,
    // even if a later entry would fit it too.
    size_t e = 0;
    size_t a = 0;
    while (e < expected.size() && a < actual.size()) {
        if (Matches(expected[e], actual[a])) {
            ++e;
            ++a;
        } else if (expected[e].flags & kOptional) {
            ++e;
        } else {
            break;
        }
    }
    // Optional entries may remain when the messages have run out; without this step they would
    // count as missing.
    while (e < expected.size() && (expected[e].flags & kOptional))
        ++e;
    if (e == expected.size() && a == actual.size())
        return ::testing::AssertionSuccess();

    std::ostringstream dump;
    dump << "the sequence differs at expected entry " << e << ", actual message " << a << "\n";
    dump << "  " << std::left << std::setw(44) << "expected" << "actual\n";
    for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
        std::string left = i < expected.size() ? Describe(expected[i].message, expected[i].wParam, expected[i].lParam,
                                                          expected[i].flags)
                                               : "";
        std::string right = i < actual.size() ? Describe(actual[i].message, actual[i].wParam, actual[i].lParam, kBoth)
                                              : "";
        // Marks where each index stopped. After skipped optional entries e is ahead of a, so two
        // rows can carry the mark.
        dump << (i == e || i == a ? "> " : "  ") << std::setw(44) << left << right << "\n";
    }
    return ::testing::AssertionFailure() << dump.str();
}
