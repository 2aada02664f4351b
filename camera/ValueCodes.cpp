// The value codes that give texts: raw driver values to what the windows
// show, and back.

#include "UnitCameraDefs.h"

#include <QLocale>

namespace UnitCameraDefs {

namespace {

template <std::size_t N>
QStringList entriesOf(const std::array<const char *, N> &table)
{
    QStringList list;
    list.reserve(int(N));
    for (const char *entry : table)
        list.append(QString::fromLatin1(entry));
    return list;
}

// QString::asprintf formats in the C locale whatever the process locale is
// (Qt sets LC_NUMERIC from the environment, so std::snprintf would not), and
// QLocale::toString would bring group separators and non-ASCII minus signs.
QString withUserDecimalPoint(QString text)
{
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

}  // namespace

QStringList modeEntries()
{
    return entriesOf(MODE_ENTRIES);
}

QString startCaption(int tag)
{
    return tag == STATE_STOPPED ? QStringLiteral("Start") : QStringLiteral("Stop");
}

QStringList fullScaleEntries()
{
    return entriesOf(FULL_SCALE_ENTRIES);
}

QString gainText(double voltsPerVolt)
{
    return withUserDecimalPoint(QString::asprintf("%.4f V/V", voltsPerVolt));
}

QString offsetText(float millivolts)
{
    return withUserDecimalPoint(QString::asprintf("%.1f mV", double(millivolts)));
}

QString versionText(uint16_t word)
{
    return QStringLiteral("V%1.%2").arg(word >> 8).arg(word & 0xFF, 2, 10, QLatin1Char('0'));
}

namespace {

constexpr int MAX_HEX_DIGITS = 8;
constexpr uint32_t INT32_MAX_MAGNITUDE = 2147483647u;

int hexDigitValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

int32_t strToIntDef(const QString &text, int32_t def)
{
    // Only ASCII counts: QChar::isDigit would let other scripts' digits in.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }

    if (i == n)
        return def;  // no digits at all

    uint32_t value = 0;
    if (hex) {
        if (n - i > MAX_HEX_DIGITS)
            return def;
        for (; i < n; ++i) {
            const int digit = hexDigitValue(text[i].unicode());
            if (digit < 0)
                return def;
            value = (value << 4) | uint32_t(digit);
        }
    } else {
        const uint32_t limit = INT32_MAX_MAGNITUDE + (negative ? 1u : 0u);
        for (; i < n; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return def;
            const uint32_t digit = c - u'0';
            if (value > (limit - digit) / 10)
                return def;
            value = value * 10 + digit;
        }
    }

    // Two's complement by hand; the unsigned-to-signed conversion is modular in C++20.
    return static_cast<int32_t>(negative ? 0u - value : value);
}

uint32_t exposureFromText(const QString &text)
{
    return static_cast<uint32_t>(strToIntDef(text, DEFAULT_EXPOSURE));
}

QString exposureText(uint32_t microseconds)
{
    return QString::number(microseconds);
}

}  // namespace UnitCameraDefs
