// A second, independent reading of the exposure field's integer rules, for
// the property test and the fuzzer. Written on purpose unlike the program's
// parser: it splits the text by character classes first and converts the
// validated digits with std::from_chars in 64 bits.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace exposure_reference {

// The value the text stands for, or nothing when the default applies.
inline std::optional<int32_t> parse(std::u16string_view text)
{
    const std::size_t start = text.find_first_not_of(u' ');
    if (start == std::u16string_view::npos)
        return std::nullopt;
    std::u16string_view rest = text.substr(start);

    int64_t sign = 1;
    if (rest.starts_with(u'-') || rest.starts_with(u'+')) {
        sign = rest.front() == u'-' ? -1 : 1;
        rest.remove_prefix(1);
    }

    int base = 10;
    for (std::u16string_view prefix : {u"0x", u"0X", u"$", u"x", u"X"}) {
        if (rest.starts_with(prefix)) {
            base = 16;
            rest.remove_prefix(prefix.size());
            break;
        }
    }

    const std::u16string_view allowed = base == 16 ? std::u16string_view(u"0123456789abcdefABCDEF")
                                                   : std::u16string_view(u"0123456789");
    if (rest.empty() || rest.find_first_not_of(allowed) != std::u16string_view::npos)
        return std::nullopt;
    if (base == 16 && rest.size() > 8)
        return std::nullopt;

    // Leading zeros are harmless in decimal; past them, 11 digits cannot fit.
    const std::size_t firstNonZero = rest.find_first_not_of(u'0');
    std::u16string_view significant =
        firstNonZero == std::u16string_view::npos ? std::u16string_view(u"0") : rest.substr(firstNonZero);
    if (significant.size() > 10)
        return std::nullopt;

    const std::string ascii(significant.begin(), significant.end());
    uint64_t magnitude = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), magnitude, base);
    if (ec != std::errc() || end != ascii.data() + ascii.size())
        return std::nullopt;

    if (base == 16) {
        // The digits are a bit pattern; '-' takes its two's complement.
        const uint64_t pattern = sign < 0 ? (uint64_t(1) << 32) - magnitude : magnitude;
        const uint64_t bits = pattern & 0xFFFFFFFFu;
        return bits >= (uint64_t(1) << 31) ? int32_t(int64_t(bits) - (int64_t(1) << 32)) : int32_t(bits);
    }
    const int64_t value = sign * int64_t(magnitude);
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return int32_t(value);
}

inline int32_t strToIntDef(std::u16string_view text, int32_t def)
{
    return parse(text).value_or(def);
}

}  // namespace exposure_reference
