#include "shared/Event.h"

#include "shared/NumberText.h"
#include "shared/Owner.h"

bool CEvent::HasParameter(const char* parameter) const
{
    return GetString(parameter, nullptr) != nullptr;
}

bool CEvent::HasValue(const char* parameter) const
{
    return *GetString(parameter, "") != '\0';
}

bool CEvent::GetBool(const char* parameter, bool defaultValue) const
{
    return HasParameter(parameter) ? GetInt(parameter, 0) != 0 : defaultValue;
}

int CEvent::GetInt(const char* parameter, int defaultValue) const
{
    const char* text = GetString(parameter, nullptr);
    return text != nullptr ? ParseLeadingInt(text) : defaultValue;
}

float CEvent::GetFloat(const char* parameter, float defaultValue) const
{
    const char* text = GetString(parameter, nullptr);
    return text != nullptr ? static_cast<float>(ParseLeadingDouble(text)) : defaultValue;
}

const char* CEvent::GetString(const char* parameter, const char* defaultValue) const
{
    if (parameter == nullptr)
        return defaultValue;
    const auto entry = parameters.find(parameter);
    return entry != parameters.end() ? entry->second.c_str() : defaultValue;
}

void CEvent::SetBool(const char* parameter, bool value)
{
    SetInt(parameter, value ? 1 : 0);
}

void CEvent::SetInt(const char* parameter, int value)
{
    SetString(parameter, IntToString(value).c_str());
}

void CEvent::SetFloat(const char* parameter, float value)
{
    SetString(parameter, DoubleToString(value, std::chars_format::fixed, 6).c_str());
}

void CEvent::SetString(const char* parameter, const char* value)
{
    if (parameter != nullptr && value != nullptr)
        parameters[parameter] = value;
}

IEvent* CreateEvent(const std::string& name)
{
    return NewOwned<CEvent>("CreateEventA", name);
}
