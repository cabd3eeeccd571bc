/*
 * Lowercases only the letters A to Z; every other byte passes through unchanged.
 */
#pragma once

#include <algorithm>
#include <string>

inline std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return text;
}
