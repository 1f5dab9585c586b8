#include "shared/TokenList.h"

#include <utility>

void CTokenList::Tokenize(const std::string& text)
{
    std::string word;
    const auto endWord = [&] {
        if (!word.empty())
            tokens.push_back(std::exchange(word, {}));
    };

    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char byte = text[i];
        // Past the last byte this reads the string's terminator.
        const char next = text[i + 1];
        if (byte == '"')
            quoted = !quoted;
        else if (quoted && byte == '\\' && (next == '"' || next == 'n'))
        {
            word += next == 'n' ? '\n' : '"';
            ++i;
        }
        else if (!quoted && (byte == ' ' || byte == '\t' || byte == '\n'))
            endWord();
        else
            word += byte;
    }
    endWord();
}

std::string CTokenList::GetToken(std::int32_t i) const
{
    return i >= 0 && i < GetCount() ? tokens[static_cast<std::size_t>(i)] : std::string();
}
