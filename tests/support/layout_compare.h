#pragma once

#include "app/layout.h"

#include <ostream>

// Found by argument lookup, so beside LayoutRect in the global namespace.
inline bool operator==(const LayoutRect &a, const LayoutRect &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

inline std::ostream &operator<<(std::ostream &out, const LayoutRect &r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
