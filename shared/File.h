#pragma once

#include <optional>
#include <string>

/// The file's bytes as they are, at most `maxBytes` of them. Nothing when it cannot be opened.
std::optional<std::string> ReadFileBytes(const char* name,
                                         std::size_t maxBytes = std::string::npos);

/// The same with every CR LF read as a line feed, on every platform.
std::optional<std::string> ReadFileText(const char* name);
