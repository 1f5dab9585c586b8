#pragma once

/// The base of an interface whose one implementation is a global object. The first object to be
/// constructed becomes the instance, and nothing clears it.
template <typename T>
class CSingleton
{
public:
    static T* GetInstance() { return s_pInstance; }

    static inline T* s_pInstance = nullptr;

protected:
    explicit CSingleton(T* instance)
    {
        if (s_pInstance == nullptr)
            s_pInstance = instance;
    }
};
