#include "tests/host/System.h"

#include <windows.h>

#include <tlhelp32.h>

namespace
{

constexpr UINT EXIT_CODE_CRASHED = 99;

// Without this a crash on a thread that is not ours could go by unnoticed.
LONG WINAPI EndAsCrashed(EXCEPTION_POINTERS*)
{
    TerminateProcess(GetCurrentProcess(), EXIT_CODE_CRASHED);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void* OpenLibrary(const char* path)
{
    SetUnhandledExceptionFilter(EndAsCrashed);
    return LoadLibraryA(path);
}

void CloseLibrary(void* library)
{
    FreeLibrary(static_cast<HMODULE>(library));
}

bool IsLibraryLoaded(const char* path)
{
    return GetModuleHandleA(path) != nullptr;
}

void* FindSymbol(void* library, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

int CountThreads()
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 thread{};
    thread.dwSize = sizeof thread;
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &thread); more; more = Thread32Next(snapshot, &thread))
        count += thread.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    CloseHandle(snapshot);
    return count;
}

unsigned FirstFreeThreadLocalSlot()
{
    const DWORD slot = TlsAlloc();
    TlsFree(slot);
    return slot;
}

// Microsoft's compiler keeps the stack aligned to 4 bytes only.
void CallLikeAForeignHost(void (*function)())
{
    asm volatile("movl %%esp, %%esi\n"
                 "andl $-16, %%esp\n"
                 "subl $4, %%esp\n"
                 "call *%0\n"
                 "movl %%esi, %%esp"
                 :
                 : "b"(function)
                 : "eax", "ecx", "edx", "esi", "cc", "memory");
}

bool ForkedChildExitsCleanly()
{
    return false;
}
