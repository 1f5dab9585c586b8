#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Lines = std::vector<std::string>;

/// Long enough for an emulated, sanitized or overloaded machine. Only a failing test waits it out.
constexpr std::chrono::seconds PATIENCE{60};

template <typename Condition>
[[nodiscard]] bool WaitUntil(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::string ReadWhole(const std::filesystem::path& path)
{
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
}

inline void WriteWhole(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline bool Contains(const std::string& text, const std::string& piece)
{
    return text.find(piece) != std::string::npos;
}

inline int CountContaining(const Lines& lines, const std::string& piece)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return Contains(line, piece);
    }));
}

/// Splits at line feeds and drops carriage returns.
inline Lines SplitLines(std::string text)
{
    std::erase(text, '\r');
    std::istringstream input(text);
    Lines lines;
    for (std::string line; std::getline(input, line);)
        lines.push_back(line);
    return lines;
}

/// The same for each size, and incompressible.
inline std::string NoiseBytes(std::size_t count)
{
    std::mt19937 generator(static_cast<unsigned>(count));
    std::string bytes(count, '\0');
    std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(generator()); });
    return bytes;
}

/// A new, empty folder that is the current directory for as long as this lives.
class CScratchDirectory
{
public:
    CScratchDirectory()
    {
        std::filesystem::create_directory(path);
        std::filesystem::current_path(path);
    }

    ~CScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::current_path(previous, ignored);
        std::filesystem::remove_all(path, ignored);
    }

private:
    const std::filesystem::path previous = std::filesystem::current_path();
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("vessaril-test-" + std::to_string(std::random_device()()));
};
