#include "shared/File.h"

#include <fstream>

std::optional<std::string> ReadFileBytes(const char* name, std::size_t maxBytes)
{
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open())
        return std::nullopt;
    std::string bytes;
    for (char byte = 0; bytes.size() < maxBytes && file.get(byte);)
        bytes += byte;
    return bytes;
}

std::optional<std::string> ReadFileText(const char* name)
{
    std::optional<std::string> text = ReadFileBytes(name);
    if (text)
    {
        for (auto at = text->find("\r\n"); at != std::string::npos; at = text->find("\r\n", at))
            text->erase(at, 1);
    }
    return text;
}
