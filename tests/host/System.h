// What the test host needs of its operating system.

#pragma once

void* OpenLibrary(const char* path);
void CloseLibrary(void* library);
bool IsLibraryLoaded(const char* path);
void* FindSymbol(void* library, const char* name);

int CountThreads();
/// A process has only about a thousand of them.
unsigned FirstFreeThreadLocalSlot();

/// Calls with as little stack alignment as a host on this system may have.
void CallLikeAForeignHost(void (*function)());

/// Only where there is a fork.
bool ForkedChildExitsCleanly();
