// How the library's own code allocates and releases: it names itself to the memory tracker first,
// so that a leak report can say who asked for a block.

#pragma once

#include <cstdint>
#include <utility>

/// Names the owner of this thread's next tracked allocation or release, and of that one only.
void SetAllocationOwner(const char* file, std::int32_t line, const char* function);
void ClearAllocationOwner();

/// A function's qualified name, with the file and line at which it was written.
struct Owner_t
{
    Owner_t(const char* function, const char* file = __builtin_FILE(),
            std::int32_t line = __builtin_LINE())
        : file(file), line(line), function(function)
    {
    }

    void Announce() const { SetAllocationOwner(file, line, function); }

    const char* file;
    std::int32_t line;
    const char* function;
};

template <typename T, typename... Arguments>
T* NewOwned(const Owner_t& owner, Arguments&&... arguments)
{
    owner.Announce();
    return new T(std::forward<Arguments>(arguments)...);
}

template <typename T>
void DeleteOwned(const Owner_t& owner, T* object)
{
    // Deleting null would leave the owner standing for somebody else's allocation.
    if (object == nullptr)
        return;
    owner.Announce();
    delete object;
}
