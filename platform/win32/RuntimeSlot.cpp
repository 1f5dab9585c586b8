// MinGW's thread runtime, which is linked into the DLL, takes one of the process's 1088
// thread-local slots and never gives it back. A host that reloaded the library that often would be
// aborted. So the linker routes the runtime's one call of TlsAlloc through here, and the unload
// frees the slot.

#include "platform/win32/System.h"

namespace platform
{

using SlotAllocator = DWORD(WINAPI*)();

// The import table's entry for TlsAlloc, and what the runtime finds in its place.
extern SlotAllocator g_pRealTlsAlloc asm("___real__imp__TlsAlloc@0");
extern SlotAllocator g_pWrappedTlsAlloc asm("___wrap__imp__TlsAlloc@0");

namespace
{

constinit DWORD g_RuntimeSlot = TLS_OUT_OF_INDEXES;

DWORD WINAPI AllocateRuntimeSlot()
{
    g_RuntimeSlot = g_pRealTlsAlloc();
    return g_RuntimeSlot;
}

struct RuntimeSlotOwner_t
{
    ~RuntimeSlotOwner_t()
    {
        if (g_RuntimeSlot != TLS_OUT_OF_INDEXES)
            TlsFree(g_RuntimeSlot);
    }
};

// Built first, so destroyed last: the other globals' destructors and the worker still use the slot.
// A function marked as a destructor would run before them all.
[[gnu::init_priority(101)]] RuntimeSlotOwner_t g_RuntimeSlotOwner;

} // namespace

constinit SlotAllocator g_pWrappedTlsAlloc = AllocateRuntimeSlot;

} // namespace platform
