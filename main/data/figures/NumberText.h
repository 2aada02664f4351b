// Numbers as the program writes them, one rule for each place. On screen
// a quantity (a count, a number of lines or pixels) is in the user's
// locale with its group separator ("41,727", "41.727,50"), and a pixel's
// position is a name on the axis, without one ("1137", "1000.25"); on the
// clipboard every number is in the C locale, with a decimal point and no
// separator, so that any spreadsheet reads it. A value that rounds to zero
// has no sign. Any thread; the locale is QLocale's default.
#pragma once

#include <QString>

namespace NumberText {

QString Screen(double value, int decimals = 0);
QString Pixel(double pixel, int decimals = 0);
QString Clipboard(double value, int decimals = 0);

}  // namespace NumberText
