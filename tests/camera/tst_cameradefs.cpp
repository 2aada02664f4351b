// The value codes of camera/: every raw driver value to its text and back,
// under a locale with a full stop and one with a comma; and what every entry
// point returns while no driver library is bound.

#include "camera/UnitCameraDefs.h"

#include <QLocale>
#include <QTest>

#include <array>
#include <climits>
#include <map>
#include <type_traits>

using namespace UnitCameraDefs;

namespace {

// One locale that texts are checked under. The name goes into the row names, and point is the
// character that withPoint puts into the expected texts, so it has to match what the locale itself
// writes.
struct TestLocale {
    const char *name;
    QLocale locale;
    QChar point;
};

const std::array<TestLocale, 2> &testLocales()
{
    // Built on the first call rather than at program start, and then shared, so the returned
    // reference stays valid for all rows and tests.
    static const std::array<TestLocale, 2> locales = {{
        {"C", QLocale::c(), u'.'},
        {"German", QLocale(QLocale::German, QLocale::Germany), u','},
    }};
    return locales;
}

// Expected texts are written with a full stop; this puts the locale's in.
QString withPoint(const char *text, QChar point)
{
    // Replaces each full stop it finds, so an expected text may hold one only as its decimal
    // point: "1.0134 V/V" becomes "1,0134 V/V" for German.
    return QString::fromLatin1(text).replace(u'.', point);
}

// An entry point called with zero and null arguments: a number as qint64, a
// text as its bytes, a null text as an invalid QVariant.
template <typename R, typename... Args> QVariant callWithNothing(R (*entry)(Args...))
{
    // R and Args are deduced from the function pointer, and Args{} value-initialises one argument
    // per parameter: 0 for a number, a null pointer for a pointer. No parameter list has to be
    // repeated here when a signature changes.
    const R result = entry(Args{}...);
    // The branch is chosen at compile time, so the text conversion is never instantiated for a
    // number. Widening to qint64 keeps the sign of the return type: a signed -1 stays -1, while an
    // unsigned 32-bit result of the same bits would become 4294967295 and miss an expected -1.
    if constexpr (std::is_pointer_v<R>)
        return result ? QVariant(QByteArray(result)) : QVariant();
    else
        return QVariant(qint64(result));
}

using EntryCall = QVariant (*)();

// Every entry point of the interface, by name.
const std::map<QByteArray, EntryCall> &entryPoints()
{
    // The interface's own macro list is expanded with ENTRY_CALL, which uses just the name: once
    // as the key and once for the address. The lambdas capture nothing, so they convert to the
    // plain function pointer EntryCall.
    static const std::map<QByteArray, EntryCall> calls = {
#define ENTRY_CALL(result, name, params, args) {#name, [] { return callWithNothing(&UnitCameraDefs::name); }},
        KELVO_ENTRY_POINTS(ENTRY_CALL)
#undef ENTRY_CALL
    };
    return calls;
}

// A name that the binding refuses, and so the load error it leaves.
const QString kRefusedPath = QStringLiteral("kelvo32-nowhere");
// Checked in two places, as the text of driverLoadError and as the result of ls_geterrorstring, so
// it has to name the same path as kRefusedPath. It is a QByteArray because callWithNothing hands
// texts back as bytes.
const QByteArray kRefusedError = "cannot load kelvo32-nowhere: not an absolute path";

}  // namespace

// Qt Test runs each private slot as a test and calls a function ending in _data first to fill the
// rows for its namesake. Tests that format numbers set the default locale themselves, and cleanup
// puts the old one back.
class tst_CameraDefs : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void constants();
    void listsFollowTheirTables();
    void modeFromByte_data();
    void modeFromByte();
    void startTag_data();
    void startTag();
    void fullScale_data();
    void fullScale();
    void gain_data();
    void gain();
    void gainTextHasNoGroupSeparator();
    void offsetFromPosition_data();
    void offsetFromPosition();
    void offsetFromCamera_data();
    void offsetFromCamera();
    void offsetPositionBeyondSlider_data();
    void offsetPositionBeyondSlider();
    void version_data();
    void version();
    void exposure_data();
    void exposure();
    void strToIntDefReturnsTheGivenDefault_data();
    void strToIntDefReturnsTheGivenDefault();
    void unboundEntryPoints_data();
    void unboundEntryPoints();

private:
    // Default-constructed with the test object, before a test has changed anything, so it holds
    // the default locale the program started with.
    const QLocale startLocale;
};

// Qt Test calls this after each test function and after each data row, also when a check failed
// and the function returned early. Without it a comma locale would leak into the next test.
void tst_CameraDefs::cleanup()
{
    QLocale::setDefault(startLocale);
}

void tst_CameraDefs::constants()
{
    // The values are written out as literals, so changing a constant in the header fails here
    // instead of passing unnoticed into what is exchanged with the driver.
    QCOMPARE(_512, 512u);
    QCOMPARE(_1kB, 1024u);
    QCOMPARE(_32MB, 33554432u);
    QCOMPARE(_256MB, 268435456u);
    QCOMPARE(DLLName, "kelvo32.dll");
    QCOMPARE(NUMBER_OF_PIXELS, 2048);
    QCOMPARE(PACKET_LENGTH, 4096u);
    QCOMPARE(RET_OK, 0u);
    QCOMPARE(_1s, 1000u);
}

void tst_CameraDefs::listsFollowTheirTables()
{
    // The order of the entries is part of the contract, since an entry's index is what gets
    // translated to the camera's value. Reordering the list would send a different mode for the
    // same text.
    QCOMPARE(modeEntries(), QStringList({"ONE_SHOT", "EXT_TRIGGER", "FREE_RUNNING"}));
    QCOMPARE(fullScaleEntries(), QStringList({"2V", "4V"}));
    QCOMPARE(modeEntries().indexOf("ONE_SHOT"), MODE_ONE_SHOT);
    QCOMPARE(modeEntries().indexOf("FREE_RUNNING"), MODE_FREE_RUNNING);
    QCOMPARE(fullScaleWordFromIndex(fullScaleEntries().indexOf("4V")), uint16_t(128));
    QCOMPARE(fullScaleWordFromIndex(fullScaleEntries().indexOf("2V")), uint16_t(0));

    // Every entry survives the way to the camera and back.
    for (int i = 0; i < modeEntries().size(); ++i) {
        // For modes the byte equals the index; full scale differs, where index 1 becomes the word
        // 128.
        QCOMPARE(modeByteFromIndex(i), uint8_t(i));
        QCOMPARE(modeIndexFromByte(modeByteFromIndex(i)), i);
    }
    for (int i = 0; i < fullScaleEntries().size(); ++i)
        QCOMPARE(fullScaleIndexFromWord(fullScaleWordFromIndex(i)), i);
}

void tst_CameraDefs::modeFromByte_data()
{
    QTest::addColumn<uint8_t>("byte");
    // The lowest two bits choose the entry, and -1 stands for no entry. 6 is binary 110 and leaves
    // 10, so 2; 252 ends in 00, so 0; 255 leaves 11, which is 3 and has no entry.
    QTest::addColumn<int>("index");

    QTest::newRow("0 one shot") << uint8_t(0) << 0;
    QTest::newRow("1 external trigger") << uint8_t(1) << 1;
    QTest::newRow("2 free running") << uint8_t(2) << 2;
    QTest::newRow("3 no entry") << uint8_t(3) << -1;
    QTest::newRow("6 upper bits ignored") << uint8_t(6) << MODE_FREE_RUNNING;
    QTest::newRow("252 upper bits ignored") << uint8_t(252) << MODE_ONE_SHOT;
    QTest::newRow("255 no entry") << uint8_t(255) << -1;
}

void tst_CameraDefs::modeFromByte()
{
    QFETCH(uint8_t, byte);
    QFETCH(int, index);
    QCOMPARE(modeIndexFromByte(byte), index);
}

void tst_CameraDefs::startTag_data()
{
    // The caption depends on zero or non-zero, the flip on even or odd. For 0 and 1 the two agree,
    // but tag 2 reads "Stop" and still flips to 1, because it is even.
    QTest::addColumn<int>("tag");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("flipped");
    QTest::addColumn<int>("flippedBack");

    QTest::newRow("stopped") << 0 << "Start" << 1 << 0;
    QTest::newRow("running") << 1 << "Stop" << 0 << 1;
    // A state byte of 2 read from the camera: a click sends 1, a refused one lands on 0.
    QTest::newRow("tag 2") << 2 << "Stop" << 1 << 0;
    // Odd, so it behaves like tag 1: the first flip gives 0 and the second gives 1.
    QTest::newRow("tag -1") << -1 << "Stop" << 0 << 1;
}

void tst_CameraDefs::startTag()
{
    QFETCH(int, tag);
    QFETCH(QString, caption);
    QFETCH(int, flipped);
    QFETCH(int, flippedBack);

    QCOMPARE(startCaption(tag), caption);
    QCOMPARE(flipStartTag(tag), flipped);
    // Flipping twice returns the starting tag for 0 and 1. Others are first reduced to that pair:
    // 2 goes to 1 and then 0, -1 goes to 0 and then 1.
    QCOMPARE(flipStartTag(flipStartTag(tag)), flippedBack);
}

void tst_CameraDefs::fullScale_data()
{
    // Bit 7 alone decides. 384 is 256 + 128 and so has it set, 256 does not, and 0xFF7F has the
    // other fifteen bits set without it.
    QTest::addColumn<uint16_t>("word");
    QTest::addColumn<QString>("entry");

    QTest::newRow("0") << uint16_t(0) << "2V";
    QTest::newRow("128") << uint16_t(128) << "4V";
    QTest::newRow("127 lower bits ignored") << uint16_t(127) << "2V";
    QTest::newRow("384 upper bits ignored") << uint16_t(384) << "4V";
    QTest::newRow("256 upper bits ignored") << uint16_t(256) << "2V";
    QTest::newRow("0xFF7F all but bit 7") << uint16_t(0xFF7F) << "2V";
    QTest::newRow("0xFFFF") << uint16_t(0xFFFF) << "4V";
}

void tst_CameraDefs::fullScale()
{
    QFETCH(uint16_t, word);
    QFETCH(QString, entry);

    // value() gives an empty string for an index outside the list, so a wrong index shows up as a
    // failed comparison and not as an out-of-range access.
    QCOMPARE(fullScaleEntries().value(fullScaleIndexFromWord(word)), entry);
}

void tst_CameraDefs::gain_data()
{
    // The slider texts fit 6 / (1 + 5 * (63 - code) / 63). Code 0 gives 6 / 6 = 1, code 63 gives 6
    // / 1 = 6, code 75 gives 6 / (1 - 60/63) = 126, and code 76 gives 6 / (1 - 65/63) = -189. The
    // camera texts are the same values held within 1 to 6, so a negative gain shows as 1.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("sliderText");  // full precision, no limits
    QTest::addColumn<QString>("cameraText");  // single precision, limited to 1..6

    struct Row {
        const char *name;
        int code;
        const char *slider;
        const char *camera;
    };
    const Row rows[] = {
        {"code 0", 0, "1.0000 V/V", "1.0000 V/V"},
        {"code 1", 1, "1.0134 V/V", "1.0134 V/V"},
        {"code 32", 32, "1.7339 V/V", "1.7339 V/V"},
        {"code 63", 63, "6.0000 V/V", "6.0000 V/V"},
        // A 16-bit register can hold more: past 63 the formula exceeds 6,
        // past 75 its denominator turns negative.
        {"code 64 above 6", 64, "6.5172 V/V", "6.0000 V/V"},
        {"code 75 above 6", 75, "126.0000 V/V", "6.0000 V/V"},
        {"code 76 negative", 76, "-189.0000 V/V", "1.0000 V/V"},
        {"code 65535 negative", 65535, "-0.0012 V/V", "1.0000 V/V"},
    };
    // Each case runs once per locale, sixteen rows in all. The locale is put into the row because
    // the test function sees nothing but its fetched columns.
    for (const TestLocale &l : testLocales())
        for (const Row &r : rows)
            QTest::addRow("%s, %s", l.name, r.name)
                << l.locale << r.code << withPoint(r.slider, l.point) << withPoint(r.camera, l.point);
}

void tst_CameraDefs::gain()
{
    QFETCH(QLocale, locale);
    QFETCH(int, code);
    QFETCH(QString, sliderText);
    QFETCH(QString, cameraText);

    // gainText takes no locale argument, so the default one has to be in place before the first
    // text is made.
    QLocale::setDefault(locale);
    QCOMPARE(gainText(gainFromCode(code)), sliderText);
    const float fromCamera = gainFromCameraCode(uint16_t(code));
    // The number is checked as well as its text, because four decimals would hide a small
    // overshoot: 6.00001 also prints as 6.0000.
    QVERIFY(fromCamera >= float(GAIN_MIN) && fromCamera <= float(GAIN_MAX));
    QCOMPARE(gainText(fromCamera), cameraText);
}

void tst_CameraDefs::gainTextHasNoGroupSeparator()
{
    // German groups thousands with a full stop, so a plain conversion could give "12.345,5000".
    // The values lie far outside the gain range because a group separator needs a large number to
    // appear, and they show that gainText itself applies no limit.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(gainText(12345.5), QString("12345,5000 V/V"));
    QCOMPARE(gainText(-12345.5), QString("-12345,5000 V/V"));
}

void tst_CameraDefs::offsetFromPosition_data()
{
    // The code holds the magnitude in its low eight bits and the sign in bit 8, so -249 is 256 +
    // 249 = 505. One step is 1.2 mV, limited to 300 mV either way: 249 gives 298.8, while 255
    // would give 306 and shows 300. The limit touches the millivolts alone; the code for 255 is
    // still 255.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("position");
    QTest::addColumn<uint16_t>("code");
    QTest::addColumn<QString>("text");

    struct Row {
        const char *name;
        int position;
        uint16_t code;
        const char *text;
    };
    const Row rows[] = {
        {"-255 limited", -255, 511, "-300.0 mV"},
        {"-250 limited", -250, 506, "-300.0 mV"},
        {"-249", -249, 505, "-298.8 mV"},
        {"-1 sign bit", -1, 257, "-1.2 mV"},
        {"0", 0, 0, "0.0 mV"},
        {"10", 10, 10, "12.0 mV"},
        {"249", 249, 249, "298.8 mV"},
        {"250 limited", 250, 250, "300.0 mV"},
        {"255 limited", 255, 255, "300.0 mV"},
    };
    for (const TestLocale &l : testLocales())
        for (const Row &r : rows)
            QTest::addRow("%s, %s", l.name, r.name) << l.locale << r.position << r.code << withPoint(r.text, l.point);
}

void tst_CameraDefs::offsetFromPosition()
{
    QFETCH(QLocale, locale);
    QFETCH(int, position);
    QFETCH(uint16_t, code);
    QFETCH(QString, text);

    QLocale::setDefault(locale);
    QCOMPARE(offsetCodeFromPosition(position), code);
    // The way back is exact for these rows because they stay within -255 to 255, the range eight
    // magnitude bits can hold.
    QCOMPARE(offsetPositionFromCode(code), position);
    QCOMPARE(offsetText(offsetMillivolts(position)), text);
}

void tst_CameraDefs::offsetFromCamera_data()
{
    // Codes as a camera might report them. Bits 9 to 15 are dropped: 0xFE05 has bit 8 clear and
    // gives 5, 0xFF05 has it set and gives -5. The texts already carry the comma, since the test
    // runs under German alone.
    QTest::addColumn<uint16_t>("code");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");

    QTest::newRow("261 is -5") << uint16_t(261) << -5 << "-6,0 mV";
    QTest::newRow("511 limited") << uint16_t(511) << -255 << "-300,0 mV";
    QTest::newRow("bits above 8 ignored, sign clear") << uint16_t(0xFE05) << 5 << "6,0 mV";
    QTest::newRow("bits above 8 ignored, sign set") << uint16_t(0xFF05) << -5 << "-6,0 mV";
    // The sign bit with a magnitude of zero. The position is an integer and has no negative zero,
    // so the text must not show a minus sign.
    QTest::newRow("negative zero") << uint16_t(256) << 0 << "0,0 mV";
}

void tst_CameraDefs::offsetFromCamera()
{
    QFETCH(uint16_t, code);
    QFETCH(int, position);
    QFETCH(QString, text);

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Only this direction is checked, as several codes share a position: 256 reads as 0, and
    // position 0 is written as code 0.
    QCOMPARE(offsetPositionFromCode(code), position);
    QCOMPARE(offsetText(offsetMillivolts(position)), text);
}

void tst_CameraDefs::offsetPositionBeyondSlider_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<uint16_t>("code");
    QTest::addColumn<QString>("text");

    // The magnitude must not spill into the sign bit or above it.
    QTest::newRow("256") << 256 << uint16_t(255) << "300.0 mV";
    // Unlimited, 300 is 256 + 44 and would set the sign bit, so the camera would take it for -44.
    // Stopping the magnitude at 255 keeps the sign right.
    QTest::newRow("300") << 300 << uint16_t(255) << "300.0 mV";
    QTest::newRow("-256") << -256 << uint16_t(511) << "-300.0 mV";
    QTest::newRow("INT_MAX") << INT_MAX << uint16_t(255) << "300.0 mV";
    // INT_MIN has no positive counterpart in an int, so its magnitude cannot be had by plain
    // negation, which would overflow.
    QTest::newRow("INT_MIN") << INT_MIN << uint16_t(511) << "-300.0 mV";
}

void tst_CameraDefs::offsetPositionBeyondSlider()
{
    QFETCH(int, position);
    QFETCH(uint16_t, code);
    QFETCH(QString, text);

    QLocale::setDefault(QLocale::c());
    QCOMPARE(offsetCodeFromPosition(position), code);
    QCOMPARE(offsetText(offsetMillivolts(position)), text);
}

void tst_CameraDefs::version_data()
{
    // The high byte is the major number and the low byte the minor, padded to at least two digits.
    // 261 is 1 * 256 + 5 and gives V1.05; a minor of 255 keeps its three digits.
    QTest::addColumn<uint16_t>("word");
    QTest::addColumn<QString>("text");

    QTest::newRow("261 minor padded") << uint16_t(261) << "V1.05";
    QTest::newRow("2560 minor 0") << uint16_t(2560) << "V10.00";
    QTest::newRow("0x01FF three-digit minor") << uint16_t(0x01FF) << "V1.255";
    QTest::newRow("0") << uint16_t(0) << "V0.00";
    QTest::newRow("0xFFFF") << uint16_t(0xFFFF) << "V255.255";
}

void tst_CameraDefs::version()
{
    QFETCH(uint16_t, word);
    QFETCH(QString, text);

    // A version is no number: the comma locale must not touch its dot.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(versionText(word), text);
}

void tst_CameraDefs::exposure_data()
{
    // "sent" is the 32-bit value the text stands for, and "shown" is that value written back. Text
    // that cannot be read gives the default. A negative entry is sent as its two's complement
    // bits, so -1 becomes 4294967295.
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint32_t>("sent");
    QTest::addColumn<QString>("shown");

    const uint32_t def = uint32_t(DEFAULT_EXPOSURE);
    QTest::newRow("plain") << "250" << 250u << "250";
    QTest::newRow("not a number") << "abc" << def << "10000";
    QTest::newRow("empty") << "" << def << "10000";
    QTest::newRow("blanks only") << "   " << def << "10000";
    QTest::newRow("leading blank") << " 12" << 12u << "12";
    QTest::newRow("trailing blank") << "12 " << def << "10000";
    QTest::newRow("blank after sign") << "- 5" << def << "10000";
    QTest::newRow("leading tab") << "\t12" << def << "10000";
    QTest::newRow("plus") << "+5" << 5u << "5";
    QTest::newRow("two signs") << "+-5" << def << "10000";
    QTest::newRow("exponent") << "1e3" << def << "10000";
    QTest::newRow("fraction") << "1.5" << def << "10000";
    QTest::newRow("leading zeros") << "000000000000012" << 12u << "12";
    // Unicode counts these as decimal digits, so QChar::isDigit would accept them. The row holds
    // the parser to the ASCII digits.
    QTest::newRow("fullwidth digits") << QString::fromUtf16(u"\uFF11\uFF12") << def << "10000";
    QTest::newRow("int max") << "2147483647" << 2147483647u << "2147483647";
    QTest::newRow("int max + 1") << "2147483648" << def << "10000";
    QTest::newRow("+int max + 1") << "+2147483648" << def << "10000";
    QTest::newRow("uint max") << "4294967295" << def << "10000";
    QTest::newRow("2^32 + 12 wraps nowhere") << "4294967308" << def << "10000";
    // This is 2^64 + 12, as the row before is 2^32 + 12. An accumulator that wrapped at 64 bits
    // would yield a plausible 12, so overflow has to be noticed while the digits are read.
    QTest::newRow("20 digits") << "18446744073709551628" << def << "10000";
    QTest::newRow("-1") << "-1" << 4294967295u << "4294967295";
    QTest::newRow("-0") << "-0" << 0u << "0";
    // Accepted with its sign, although 2147483648 without one is refused: the range is that of a
    // signed 32-bit integer, which reaches one further below zero.
    QTest::newRow("int min") << "-2147483648" << 2147483648u << "2147483648";
    QTest::newRow("int min - 1") << "-2147483649" << def << "10000";
    QTest::newRow("$2710") << "$2710" << 10000u << "10000";
    QTest::newRow("$FFFFFFFF") << "$FFFFFFFF" << 4294967295u << "4294967295";
    QTest::newRow("$ffffffff") << "$ffffffff" << 4294967295u << "4294967295";
    QTest::newRow("$80000000") << "$80000000" << 2147483648u << "2147483648";
    QTest::newRow("-$1") << "-$1" << 4294967295u << "4294967295";
    // The hex digits fill all 32 bits and read as -1; the sign in front then negates that to 1.
    QTest::newRow("-$FFFFFFFF") << "-$FFFFFFFF" << 1u << "1";
    QTest::newRow("+$10") << "+$10" << 16u << "16";
    QTest::newRow("0x1A") << "0x1A" << 26u << "26";
    QTest::newRow("0X1a") << "0X1a" << 26u << "26";
    QTest::newRow("x1A") << "x1A" << 26u << "26";
    QTest::newRow("X1a") << "X1a" << 26u << "26";
    QTest::newRow("0x0") << "0x0" << 0u << "0";
    QTest::newRow("$ only") << "$" << def << "10000";
    QTest::newRow("0x only") << "0x" << def << "10000";
    QTest::newRow("x only") << "x" << def << "10000";
    QTest::newRow("-$ only") << "-$" << def << "10000";
    QTest::newRow("9 hex digits") << "$123456789" << def << "10000";
    // The limit of eight hex digits counts leading zeros too, so this is refused although its
    // value is 1. Decimal text has no such limit on length, as the fifteen digits of
    // "000000000000012" show.
    QTest::newRow("9 hex digits, leading zero") << "$000000001" << def << "10000";
    QTest::newRow("non-hex digit") << "$12G" << def << "10000";
    QTest::newRow("sign after prefix") << "$-1" << def << "10000";
    QTest::newRow("two prefixes") << "0x$1" << def << "10000";
    QTest::newRow("00x1") << "00x1" << def << "10000";
    QTest::newRow("blank after prefix") << "$ 1" << def << "10000";
}

void tst_CameraDefs::exposure()
{
    QFETCH(QString, text);
    QFETCH(uint32_t, sent);
    QFETCH(QString, shown);

    // Group separators in the write-back would not read back.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // With German grouping the default would be written as "10.000", and a full stop is not
    // accepted when the text is read.
    QCOMPARE(exposureFromText(text), sent);
    QCOMPARE(exposureText(sent), shown);
}

void tst_CameraDefs::strToIntDefReturnsTheGivenDefault_data()
{
    // The default comes back unchanged whatever it is, even INT32_MIN or 0, which are valid
    // results too. No value is reserved to signal failure, so a caller cannot tell a default from
    // the same number typed in.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int32_t>("def");
    QTest::addColumn<int32_t>("value");

    QTest::newRow("bad text, -7") << "abc" << -7 << -7;
    QTest::newRow("empty, int min") << "" << INT32_MIN << INT32_MIN;
    QTest::newRow("overflow, 0") << "2147483648" << 0 << 0;
    QTest::newRow("good text ignores it") << "12" << -7 << 12;
    QTest::newRow("-1 stays signed") << "-1" << 5 << -1;
    // Eight hex digits are taken as a bit pattern, so this is a successful read and not an
    // overflow; the default of 0 would show if it were refused.
    QTest::newRow("$80000000 is int min") << "$80000000" << 0 << INT32_MIN;
}

void tst_CameraDefs::strToIntDefReturnsTheGivenDefault()
{
    QFETCH(QString, text);
    QFETCH(int32_t, def);
    QFETCH(int32_t, value);
    QCOMPARE(strToIntDef(text, def), value);
}

// What each entry point returns with no library bound, written out here
// rather than taken from the binding: a read must end, never spin, and every
// operation must fail with the code whose text is the load error.
void tst_CameraDefs::unboundEntryPoints_data()
{
    QTest::addColumn<QByteArray>("entry");
    QTest::addColumn<QVariant>("expected");

    // The codes are widened to qint64 because callWithNothing returns numbers in that type, and
    // the two QVariants should be compared like with like.
    const QVariant notLoaded = qint64(ERR_DRIVER_NOT_LOADED);
    const QVariant empty = QByteArray("");
    const std::map<QByteArray, QVariant> expected = {
        {"ls_initialize", qint64(0)},
        {"ls_enumdevices", qint64(0)},
        {"ls_getproductname", empty},
        {"ls_getserialnumber", empty},
        {"ls_currentdeviceindex", qint64(-1)},
        {"ls_opendevicebyindex", notLoaded},
        {"ls_closedevice", notLoaded},
        {"ls_getpipe", notLoaded},
        {"ls_waitforpipe", qint64(WAIT_DEVICE_GONE)},
        {"ls_setmode", notLoaded},
        {"ls_getmode", notLoaded},
        {"ls_setstate", notLoaded},
        {"ls_getstate", notLoaded},
        {"ls_setinttime", notLoaded},
        {"ls_getinttime", notLoaded},
        {"ls_setadcconfig", notLoaded},
        {"ls_getadcconfig", notLoaded},
        {"ls_setadcpga1", notLoaded},
        {"ls_getadcpga1", notLoaded},
        {"ls_setadcoffset1", notLoaded},
        {"ls_getadcoffset1", notLoaded},
        {"ls_getsensortype", notLoaded},
        {"ls_getmcu2sensortype", notLoaded},
        {"ls_getsensorname", empty},
        {"ls_getmcu1version", qint64(0)},
        {"ls_getmcu2version", notLoaded},
        {"ls_geterrorstring", kRefusedError},
    };
    // Rows come from the interface itself: an entry point added there
    // without an expectation here fails instead of going untested.
    for (const auto &[entry, call] : entryPoints()) {
        const auto row = expected.find(entry);
        QTest::newRow(entry.constData()) << entry << (row != expected.end() ? row->second : QVariant(QStringLiteral("no expectation")));
    }
}

void tst_CameraDefs::unboundEntryPoints()
{
    QFETCH(QByteArray, entry);
    QFETCH(QVariant, expected);
    // Repeated for each row, so no row depends on what ran before it. It has to come before the
    // call below, since the refused load leaves the text that ls_geterrorstring is expected to
    // return.
    QVERIFY(!loadDriverFile(kRefusedPath));
    QCOMPARE(driverLoadError(), QString::fromLatin1(kRefusedError));
    // at() finds the name because the rows were made from this same map.
    QCOMPARE(entryPoints().at(entry)(), expected);
}

// Runs on a QCoreApplication, so no display or platform plugin is needed; the functions tested
// here handle values and text and open no window.
QTEST_GUILESS_MAIN(tst_CameraDefs)
#include "tst_cameradefs.moc"
