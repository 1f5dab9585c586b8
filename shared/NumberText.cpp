#include "shared/NumberText.h"

#include <algorithm>
#include <limits>

namespace
{

/// Takes white space and a sign off the front. True for a minus sign.
bool TakeSign(std::string_view& text)
{
    text.remove_prefix(std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size()));
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    return negative;
}

/// Tells the two ways apart in which an unsigned number can miss the range of a double.
bool IsHuge(std::string_view number)
{
    const std::string_view digits = number.substr(0, number.find_first_of("eE"));
    const auto point = static_cast<std::int64_t>(std::min(digits.find('.'), digits.size()));
    const auto firstSignificant = static_cast<std::int64_t>(digits.find_first_not_of("0."));
    const std::int32_t exponent =
        digits.size() < number.size() ? ParseLeadingInt(number.substr(digits.size() + 1)) : 0;
    return point - firstSignificant + exponent > 0;
}

} // namespace

std::string IntToString(std::int32_t value)
{
    return std::to_string(value);
}

std::string UIntToString(std::uint32_t value)
{
    return std::to_string(value);
}

std::string DoubleToString(double value, std::chars_format format, int precision)
{
    char text[std::numeric_limits<double>::max_exponent10 + 32];
    const auto [end, error] = std::to_chars(text, std::end(text), value, format, precision);
    return error == std::errc() ? std::string(text, end) : std::string();
}

std::int32_t ParseLeadingInt(std::string_view text)
{
    const bool negative = TakeSign(text);
    std::uint32_t magnitude = 0;
    if (std::from_chars(text.data(), text.data() + text.size(), magnitude).ec ==
        std::errc::result_out_of_range)
        magnitude = UINT32_MAX;
    const std::int64_t value = negative ? -std::int64_t{magnitude} : magnitude;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

double ParseLeadingDouble(std::string_view text)
{
    const bool negative = TakeSign(text);
    // from_chars would also take a second sign, "inf" and "nan".
    if (text.find_first_of("0123456789.") != 0)
        return 0.0;

    double magnitude = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error == std::errc::result_out_of_range && IsHuge({text.data(), end}))
        magnitude = std::numeric_limits<double>::infinity();
    return negative ? -magnitude : magnitude;
}
