// libFuzzer target: arbitrary bytes, read as UTF-8, as Latin-1 and as raw
// UTF-16 (lone surrogates included), through the exposure field's text
// conversion. Any disagreement with the reference aborts.

#include "camera/UnitCameraDefs.h"
#include "exposure_reference.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace UnitCameraDefs;

namespace {

[[noreturn]] void fail(const char *what, const QString &text)
{
    std::fprintf(stderr, "%s: \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

void check(const QString &text)
{
    const std::optional<int32_t> expected = exposure_reference::parse(text.toStdU16String());

    if (strToIntDef(text, DEFAULT_EXPOSURE) != expected.value_or(DEFAULT_EXPOSURE))
        fail("strToIntDef differs from the reference", text);
    if (strToIntDef(text, INT32_MIN) != expected.value_or(INT32_MIN))
        fail("strToIntDef ignores its default", text);

    const uint32_t sent = exposureFromText(text);
    if (sent != uint32_t(expected.value_or(DEFAULT_EXPOSURE)))
        fail("exposureFromText differs from the reference", text);

    // The write-back is plain digits that read back as the same value
    // whenever it fits the signed range.
    const QString shown = exposureText(sent);
    if (shown != QString::fromStdString(std::to_string(sent)))
        fail("exposureText is not unsigned decimal", text);
    if (sent <= uint32_t(INT32_MAX) && exposureFromText(shown) != sent)
        fail("the write-back does not read back", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    const auto *chars = reinterpret_cast<const char *>(data);
    const auto length = qsizetype(size);
    check(QString::fromUtf8(chars, length));
    check(QString::fromLatin1(chars, length));

    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    check(QString::fromUtf16(units.data(), qsizetype(units.size())));
    return 0;
}
