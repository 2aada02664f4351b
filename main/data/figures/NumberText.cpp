/*
 * Passes each number through unsignedZero before it is formatted with fixed decimals, so that all
 * three outputs treat zero alike.
 */
#include "main/data/figures/NumberText.h"

#include <QLocale>

#include <cmath>

namespace {

// "-0.00" is no number a user wants to read.
double unsignedZero(double value, int decimals)
{
    // At 2 decimals -0.004 scales to -0.4 and becomes 0.0; -0.006 rounds to -1 and is kept.
    return std::round(value * std::pow(10.0, decimals)) == 0 ? 0.0 : value;
}

}  // namespace

QString NumberText::Screen(double value, int decimals)
{
    return QLocale().toString(unsignedZero(value, decimals), 'f', decimals);
}

QString NumberText::Pixel(double pixel, int decimals)
{
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    return locale.toString(unsignedZero(pixel, decimals), 'f', decimals);
}

QString NumberText::Clipboard(double value, int decimals)
{
    return QString::number(unsignedZero(value, decimals), 'f', decimals);
}
