#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Splits text into words at blanks, tabs and line feeds. Between double quotes those belong to the
/// word, and \" and \n are escapes. No input is an error, and no word is empty.
class CTokenList
{
public:
    /// Appends to the words already there.
    void Tokenize(const std::string& text);

    std::int32_t GetCount() const { return static_cast<std::int32_t>(tokens.size()); }
    /// Empty for an index outside the list.
    std::string GetToken(std::int32_t i) const;
    std::vector<std::string> GetTokens() const { return tokens; }
    void Clear() { tokens.clear(); }

private:
    std::vector<std::string> tokens;
};
