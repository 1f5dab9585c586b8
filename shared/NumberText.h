// Numbers to text and back. The host's locale has no say in any of it.

#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

std::string IntToString(std::int32_t value);
std::string UIntToString(std::uint32_t value);

/// As printf's "%.*f" (fixed) or "%.*g" (general) would write it.
std::string DoubleToString(double value, std::chars_format format, int precision);

/// The decimal number at the start of the text, after white space and an optional sign; what
/// follows it is ignored. 0 when there is none, the nearest limit when it does not fit.
std::int32_t ParseLeadingInt(std::string_view text);

/// The same for a number with an optional fraction and exponent.
double ParseLeadingDouble(std::string_view text);
