#include "tests/host/System.h"

#include <cstdlib>
#include <filesystem>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

void* OpenLibrary(const char* path)
{
    // Global, so that an exported `new` would get its chance to take over the host's.
    return dlopen(path, RTLD_NOW | RTLD_GLOBAL);
}

void CloseLibrary(void* library)
{
#ifdef __SANITIZE_ADDRESS__
    // Now instead of at exit, when the tracker's table has been unmapped and every block that the
    // leak report already lists would be reported again, without symbols.
    __lsan_do_leak_check();
#endif
    dlclose(library);
}

bool IsLibraryLoaded(const char* path)
{
    return dlopen(path, RTLD_NOW | RTLD_NOLOAD) != nullptr;
}

void* FindSymbol(void* library, const char* name)
{
    return dlsym(library, name);
}

int CountThreads()
{
    return static_cast<int>(
        std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

unsigned FirstFreeThreadLocalSlot()
{
    pthread_key_t slot = 0;
    pthread_key_create(&slot, nullptr);
    pthread_key_delete(slot);
    return slot;
}

void CallLikeAForeignHost(void (*function)())
{
    function();
}

bool ForkedChildExitsCleanly()
{
    const pid_t child = fork();
    if (child == 0)
    {
        // Or the child would print its copy of a line that the worker had half written.
        close(STDOUT_FILENO);
        std::exit(0);
    }
    int status = -1;
    waitpid(child, &status, 0);
    return status == 0;
}
