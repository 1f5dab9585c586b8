#pragma once

#include <algorithm>
#include <vector>

/// Removes the earliest entry equal to `value`, and only that one. False when there is none.
template <typename T>
bool EraseFirst(std::vector<T>& list, const T& value)
{
    const auto entry = std::find(list.begin(), list.end(), value);
    if (entry == list.end())
        return false;
    list.erase(entry);
    return true;
}
