// The library's own `new` and `delete`. They also serve the standard library and Crypto++, which
// are linked in statically for that reason. They are not exported, so the host keeps its own.

#include "shared/MemoryTracker.h"

#include <algorithm>
#include <new>

namespace
{

/// The worker prints this text, which would otherwise depend on the C++ runtime.
class CAllocationFailure : public std::bad_alloc
{
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

void* Allocate(std::size_t size, AllocationKind kind)
{
    size = std::max<std::size_t>(size, 1);
    for (;;)
    {
        if (void* block = TrackAllocation(g_pOwnerFile, g_OwnerLine, g_pOwnerFunction, kind, size))
            return block;
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr)
            throw CAllocationFailure();
        handler();
    }
}

void* AllocateOrNull(std::size_t size, AllocationKind kind) noexcept
{
    try
    {
        return Allocate(size, kind);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void Release(void* block, AllocationKind kind) noexcept
{
    if (block != nullptr)
        TrackDeallocation(g_pOwnerFile, g_OwnerLine, g_pOwnerFunction, kind, block);
}

} // namespace

void* operator new(std::size_t size)
{
    return Allocate(size, AllocationKind::New);
}

void* operator new[](std::size_t size)
{
    return Allocate(size, AllocationKind::NewArray);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, AllocationKind::New);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return AllocateOrNull(size, AllocationKind::NewArray);
}

void operator delete(void* block) noexcept
{
    Release(block, AllocationKind::Delete);
}

void operator delete[](void* block) noexcept
{
    Release(block, AllocationKind::DeleteArray);
}

void operator delete(void* block, std::size_t) noexcept
{
    Release(block, AllocationKind::Delete);
}

void operator delete[](void* block, std::size_t) noexcept
{
    Release(block, AllocationKind::DeleteArray);
}

void operator delete(void* block, const std::nothrow_t&) noexcept
{
    Release(block, AllocationKind::Delete);
}

void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    Release(block, AllocationKind::DeleteArray);
}
