#pragma once

/// Offers an object to the exported CreateInterface under a versioned name. Only for global
/// objects: the registry has no lock, and nothing ever leaves it.
class CInterfaceRegistration
{
public:
    using CreateFunction = void* (*)();

    /// `name` is not copied. Of two records with one name, the later is found.
    CInterfaceRegistration(CreateFunction createFunction, const char* name);

    const CreateFunction createFunction;
    const char* const name;
    const CInterfaceRegistration* const next;
};

/// The newest record.
extern const CInterfaceRegistration* g_pInterfaceRegistrations;
