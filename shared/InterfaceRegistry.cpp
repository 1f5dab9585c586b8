#include "shared/InterfaceRegistry.h"

#include <vessaril/vessaril_server.h>

#include <cstring>

constinit const CInterfaceRegistration* g_pInterfaceRegistrations = nullptr;

CInterfaceRegistration::CInterfaceRegistration(CreateFunction createFunction, const char* name)
    : createFunction(createFunction), name(name), next(g_pInterfaceRegistrations)
{
    g_pInterfaceRegistrations = this;
}

void* CreateInterface(const char* name, int* returnCode)
{
    const CInterfaceRegistration* record = name != nullptr ? g_pInterfaceRegistrations : nullptr;
    while (record != nullptr && std::strcmp(record->name, name) != 0)
        record = record->next;

    if (returnCode != nullptr)
        *returnCode = record != nullptr ? INTERFACE_FOUND : INTERFACE_NOT_FOUND;
    return record != nullptr ? record->createFunction() : nullptr;
}
