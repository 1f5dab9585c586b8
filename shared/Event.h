#pragma once

#include <cstdint>
#include <map>
#include <string>

/// A named notification with parameters. Every value is kept as text, so any getter reads what any
/// setter wrote. A getter gives its default only when the parameter is missing, and a null name
/// names no parameter.
class IEvent
{
public:
    virtual ~IEvent() = default;

    virtual void SetPriority(int value) { priority = value; }
    virtual int GetPriority() const { return priority; }
    virtual const char* GetName() const = 0;

    /// Present and not empty.
    virtual bool HasValue(const char* name) const = 0;

    virtual bool GetBool(const char* name, bool defaultValue) const = 0;
    virtual int GetInt(const char* name, int defaultValue) const = 0;
    virtual float GetFloat(const char* name, float defaultValue) const = 0;
    /// Valid until the parameter is set again or the event is deleted.
    virtual const char* GetString(const char* name, const char* defaultValue) const = 0;

    virtual void SetBool(const char* name, bool value) = 0;
    virtual void SetInt(const char* name, int value) = 0;
    /// Keeps six decimals.
    virtual void SetFloat(const char* name, float value) = 0;
    /// A null value is ignored.
    virtual void SetString(const char* name, const char* value) = 0;

private:
    std::int32_t priority = 0;
};

class CEvent : public IEvent
{
public:
    explicit CEvent(std::string name) : name(std::move(name)) {}

    const char* GetName() const override { return name.c_str(); }
    bool HasValue(const char* parameter) const override;
    bool GetBool(const char* parameter, bool defaultValue) const override;
    int GetInt(const char* parameter, int defaultValue) const override;
    float GetFloat(const char* parameter, float defaultValue) const override;
    const char* GetString(const char* parameter, const char* defaultValue) const override;
    void SetBool(const char* parameter, bool value) override;
    void SetInt(const char* parameter, int value) override;
    void SetFloat(const char* parameter, float value) override;
    void SetString(const char* parameter, const char* value) override;

    bool HasParameter(const char* parameter) const;

private:
    const std::string name;
    std::map<std::string, std::string, std::less<>> parameters;
};

/// The caller posts the event or deletes it.
IEvent* CreateEvent(const std::string& name);
