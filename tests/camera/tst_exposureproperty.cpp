// The exposure field's text conversion against an independent reference, on
// a million random texts shaped like what a user (or a hostile paste) types.
// LINECAM_PROPERTY_COUNT sets another number of texts, for slow builds.

#include "camera/UnitCameraDefs.h"
#include "exposure_reference.h"

#include <QTest>

#include <array>
#include <cstdint>
#include <random>

using namespace UnitCameraDefs;

namespace {

constexpr int DEFAULT_COUNT = 1000000;

// Draws from a fixed-seed engine; std::mt19937 gives the same numbers on
// every platform, unlike the standard distributions. One text buffer is
// reused, so that a sanitizer build spends its time on the parser.
class TextGenerator {
public:
    const QString &next()
    {
        built.resize(0);
        if (chance(10)) {
            noise();
            return built;
        }
        blanks();
        sign();
        const bool hexPrefix = prefix();
        if (chance(25))
            nearBoundary(hexPrefix);
        else
            digits(hexPrefix != chance(10));
        if (chance(10))
            built += stray();
        if (chance(5))
            built.insert(qsizetype(pick(uint32_t(built.size()) + 1)), stray());
        return built;
    }

private:
    uint32_t pick(uint32_t n) { return n ? uint32_t(engine() % n) : 0; }
    bool chance(uint32_t percent) { return pick(100) < percent; }
    template <typename T, std::size_t N>
    const T &oneOf(const std::array<T, N> &choices) { return choices[pick(N)]; }

    void blanks()
    {
        static constexpr std::array<QStringView, 8> choices = {u"", u"", u"", u"", u" ", u"  ", u"\t", u"\u00A0"};
        built += oneOf(choices);
    }

    void sign()
    {
        static constexpr std::array<QStringView, 7> choices = {u"", u"", u"", u"+", u"-", u"-", u"+-"};
        built += oneOf(choices);
    }

    // Whether what follows should be hexadecimal.
    bool prefix()
    {
        static constexpr std::array<QStringView, 10> choices = {u"$", u"$", u"x", u"X", u"0x", u"0X", u"$$", u"0x$", u"x0x", u"0"};
        if (chance(50))
            return false;
        const QStringView p = oneOf(choices);
        built += p;
        return p != u"0";
    }

    void digits(bool hex)
    {
        static constexpr QStringView decimal = u"0123456789";
        static constexpr QStringView hexadecimal = u"0123456789abcdefABCDEF";
        const QStringView set = hex ? hexadecimal : decimal;
        for (uint32_t n = pick(13); n > 0; --n)
            built += set[pick(uint32_t(set.size()))];
    }

    // Values around the two's complement edges, where overflow checks fail.
    void nearBoundary(bool hex)
    {
        static constexpr std::array<uint64_t, 5> bases = {0, 1u << 31, uint64_t(1) << 32, 0xFFFFFFFFull, uint64_t(1) << 36};
        const uint64_t value = oneOf(bases) + pick(7) - 3;
        if (chance(15))
            built += QString(qsizetype(pick(4)), u'0');
        QString number = QString::number(value & 0xFFFFFFFFFFull, hex ? 16 : 10);
        built += hex && chance(50) ? number.toUpper() : number;
    }

    QStringView stray()
    {
        static constexpr std::array<QStringView, 13> choices = {u" ", u"g", u"G", u".", u",", u"e", u"_", u"Z",
                                                                 u"\u00E9", u"\uFF11", u"\u0663", u"\u2212", QStringView(u"\0", 1)};
        return oneOf(choices);
    }

    void noise()
    {
        static constexpr QStringView alphabet = u" +-$xX0123456789aAfFgG\t";
        for (uint32_t n = pick(9); n > 0; --n)
            built += alphabet[pick(uint32_t(alphabet.size()))];
    }

    std::mt19937 engine{20240611u};
    QString built;
};

std::u16string_view viewOf(const QString &text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())};
}

// The text quoted with everything but printable ASCII escaped: a NUL or a
// control character must not cut or garble the failure message.
QString describe(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out + u'"';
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
        const QString &text = generator.next();
        const std::optional<int32_t> expected = exposure_reference::parse(viewOf(text));
        const int32_t def = defaults[std::size_t(i) % defaults.size()];

        const int32_t got = strToIntDef(text, def);
        if (got != expected.value_or(def))
            QFAIL(qPrintable(QStringLiteral("strToIntDef(%1, %2) = %3, reference %4")
                                 .arg(describe(text))
                                 .arg(def)
                                 .arg(got)
                                 .arg(expected.value_or(def))));
        const uint32_t sent = exposureFromText(text);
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
        QVERIFY2(decimal > count / 20, qPrintable(QString::number(decimal)));
        QVERIFY2(hex > count / 20, qPrintable(QString::number(hex)));
        QVERIFY2(rejected > count / 20, qPrintable(QString::number(rejected)));
    }
}

QTEST_GUILESS_MAIN(tst_ExposureProperty)
#include "tst_exposureproperty.moc"
