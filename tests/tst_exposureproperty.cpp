// The exposure field's text conversion against an independent reference, on
// a million random texts shaped like what a user (or a hostile paste) types.
// LINECAM_PROPERTY_COUNT sets another number of texts, for slow builds.

#include "UnitCameraDefs.h"
#include "exposure_reference.h"

#include <QTest>

#include <array>
#include <cstdint>
#include <random>

using namespace UnitCameraDefs;

namespace {

// Checks strToIntDef and exposureFromText by differential testing. TextGenerator builds each text
// from weighted random pieces, the reference parser says which value it holds or that it holds
// none, and both conversions must agree, falling back to their default on a rejected text. The
// first mismatch ends the test with the text spelled out by describe. Outcomes are tallied along
// the way, so that a lopsided mix of texts fails too.
constexpr int DEFAULT_COUNT = 1000000;

// Draws from a fixed-seed engine; std::mt19937 gives the same numbers on
// every platform, unlike the standard distributions.
class TextGenerator {
public:
    QString next()
    {
        if (chance(10))
            return noise();

        QString text;
        text += blanks();
        text += sign();
        // True when hex digits should follow, which decides the digit set for the rest of the
        // text.
        const bool hexPrefix = prefix(text);
        if (chance(25))
            text += nearBoundary(hexPrefix);
        else
            text += digits(hexPrefix != chance(10));
        text += trailing();
        if (chance(5))
            text.insert(qsizetype(pick(uint32_t(text.size()) + 1)), stray());
        return text;
    }

private:
    uint32_t pick(uint32_t n) { return n ? uint32_t(m_engine() % n) : 0; }
    bool chance(uint32_t percent) { return pick(100) < percent; }
    template <typename T, std::size_t N>
    const T &oneOf(const std::array<T, N> &choices) { return choices[pick(N)]; }

    QString blanks()
    {
        // Repeated entries act as weights: four of the eight are empty, so half the texts start
        // without blanks.
        static const std::array<const char16_t *, 8> choices = {u"", u"", u"", u"", u" ", u"  ", u"\t", u"\u00A0"};
        return QString::fromUtf16(oneOf(choices));
    }

    QString sign()
    {
        static const std::array<const char16_t *, 7> choices = {u"", u"", u"", u"+", u"-", u"-", u"+-"};
        return QString::fromUtf16(oneOf(choices));
    }

    bool prefix(QString &text)
    {
        static const std::array<const char16_t *, 11> hex = {u"$", u"$", u"x", u"X", u"0x", u"0X", u"$$", u"0x$", u"x0x", u"0", u""};
        if (chance(50))
            return false;
        const QString p = QString::fromUtf16(oneOf(hex));
        text += p;
        // A lone "0" is just a leading zero, so decimal digits follow it.
        return p != u"0" && !p.isEmpty();
    }

    QString digits(bool hex)
    {
        static const QString decimal = QStringLiteral("0123456789");
        static const QString hexadecimal = QStringLiteral("0123456789abcdefABCDEF");
        const QString &set = hex ? hexadecimal : decimal;
        QString out;
        // Zero to twelve digits: a prefix or sign may stand alone, and the longest runs exceed 32
        // bits.
        for (uint32_t n = pick(13); n > 0; --n)
            out += set[pick(uint32_t(set.size()))];
        return out;
    }

    // Values around the two's complement edges, where overflow checks fail.
    QString nearBoundary(bool hex)
    {
        static const std::array<uint64_t, 5> bases = {0, 1u << 31, uint64_t(1) << 32, 0xFFFFFFFFull, uint64_t(1) << 36};
        // Shifts the base by -3 to +3: 2^31 with a pick of 2 gives 2147483647, the largest
        // int32_t. Base 0 can wrap below zero in unsigned arithmetic, and the mask below then
        // keeps only the low bits, leaving a huge positive number.
        const uint64_t value = oneOf(bases) + pick(7) - 3;
        QString out = QString::number(value & 0xFFFFFFFFFFull, hex ? 16 : 10);
        if (hex && chance(50))
            out = out.toUpper();
        if (chance(15))
            out.prepend(QString(int(pick(4)), u'0'));
        return out;
    }

    QString trailing()
    {
        return chance(10) ? stray() : QString();
    }

    QString stray()
    {
        // Includes a fullwidth one, an Arabic-Indic three and a Unicode minus, which a parser
        // using Unicode digit tests could take for ASCII.
        static const std::array<const char16_t *, 12> choices = {u" ", u"g", u"G", u".", u",", u"e", u"_",
                                                                  u"\u00E9", u"\uFF11", u"\u0663", u"\u2212", u"Z"};
        if (chance(5))
            return QString(QChar(u'\0'));
        return QString::fromUtf16(oneOf(choices));
    }

    QString noise()
    {
        static const QString alphabet = QStringLiteral(" +-$xX0123456789aAfFgG\t");
        QString out;
        for (uint32_t n = pick(9); n > 0; --n)
            out += alphabet[pick(uint32_t(alphabet.size()))];
        return out;
    }

    std::mt19937 m_engine{20240611u};
};

// Lists the UTF-16 units in hex, so that nulls, tabs and no-break spaces can be told apart in a
// failure message.
QString describe(const QString &text)
{
    QStringList units;
    for (QChar c : text)
        units += QString::number(c.unicode(), 16);
    return QStringLiteral("\"%1\" [%2]").arg(text, units.join(u' '));
}

}  // namespace

class tst_ExposureProperty : public QObject {
    Q_OBJECT

private slots:
    void matchesReference();
};

void tst_ExposureProperty::matchesReference()
{
    const int count = qEnvironmentVariableIsSet("LINECAM_PROPERTY_COUNT")
                          ? qEnvironmentVariableIntValue("LINECAM_PROPERTY_COUNT")
                          : DEFAULT_COUNT;
    static const std::array<int32_t, 5> defaults = {DEFAULT_EXPOSURE, 0, -1, INT32_MIN, INT32_MAX};

    TextGenerator generator;
    int decimal = 0;
    int hex = 0;
    int rejected = 0;
    for (int i = 0; i < count; ++i) {
        const QString text = generator.next();
        const std::optional<int32_t> expected = exposure_reference::parse(text.toStdU16String());
        // Rotating the defaults keeps a wrongly rejected text from passing just because its value
        // equals the default.
        const int32_t def = defaults[std::size_t(i) % defaults.size()];

        const int32_t got = strToIntDef(text, def);
        if (got != expected.value_or(def))
            QFAIL(qPrintable(QStringLiteral("strToIntDef(%1, %2) = %3, reference %4")
                                 .arg(describe(text))
                                 .arg(def)
                                 .arg(got)
                                 .arg(expected.value_or(def))));
        const uint32_t sent = exposureFromText(text);
        // Negative values are compared as their two's complement bits: -1 must be sent as
        // 4294967295.
        if (sent != uint32_t(expected.value_or(DEFAULT_EXPOSURE)))
            QFAIL(qPrintable(QStringLiteral("exposureFromText(%1) = %2").arg(describe(text)).arg(sent)));

        if (!expected)
            ++rejected;
        else if (text.contains(u'$') || text.contains(u'x') || text.contains(u'X'))
            ++hex;
        else
            ++decimal;
    }

    // A generator drifting into one outcome would test nearly nothing.
    if (count >= 1000) {
        // Each outcome needs more than 5 percent, 50000 of a million; under 1000 texts the shares
        // are not checked.
        QVERIFY2(decimal > count / 20, qPrintable(QString::number(decimal)));
        QVERIFY2(hex > count / 20, qPrintable(QString::number(hex)));
        QVERIFY2(rejected > count / 20, qPrintable(QString::number(rejected)));
    }
}

QTEST_GUILESS_MAIN(tst_ExposureProperty)
#include "tst_exposureproperty.moc"
