// The calibration as text, for the clipboard (Paste and Copy of the
// calibration window): the program writes no files, so a user keeps a
// calibration by copying it and pastes it back next time.
//
// Paste takes, line by line (blank lines skipped; numbers with a decimal
// point, whatever the user's locale, since they come from other programs
// and from Copy):
// - rows of two numbers, pixel and value, separated by tabs, blanks, a
//   comma or a semicolon (runs of them count once);
// - before the first of them, an optional header row with no number in it;
//   a header "Pixel<TAB>Name (unit)" also names the calibration;
// - one row `Coefficients` and 2 to 4 numbers c0 c1 c2 c3, which give the
//   fit directly (value = c0 + c1·p + c2·p² + c3·p³);
// - rows `Name` and `Unit`, each with the rest of its line as the text.
// Anything else is refused with a message that names the line.
//
// Copy writes exactly that form, tab-separated, numbers in their shortest
// form that reads back to the same double (at most 17 significant digits):
//   Name<TAB>Wavelength
//   Unit<TAB>nm
//   Coefficients<TAB>c0<TAB>c1<TAB>c2
//   Pixel<TAB>Wavelength (nm)
//   pixel<TAB>value            (one row per point)
// so that Paste gives back the same name, unit, coefficients and points.
// Any thread.
#pragma once

#include "main/data/PixelCalibration.h"

#include <QCoreApplication>
#include <QString>

#include <optional>
#include <vector>

// What a pasted text holds.
struct TCalibrationPaste {
    QString error;                  // for the user, naming the line; empty when the text was read
    std::optional<QString> name;    // only when the text names one (a Name row or the header)
    std::optional<QString> unit;
    std::vector<TCalibrationPoint> points;  // in the text's order
    std::vector<double> coefficients;       // c0.. as given; empty without a Coefficients row

    bool Ok() const { return error.isEmpty(); }
    // The calibration the text describes: its coefficients if it gives
    // them (its points kept beside them with their residuals), otherwise
    // the fit of its points at the highest order they allow. The name and
    // unit the text does not give are `name` and `unit`. Every refusal of
    // TPixelCalibration applies; a text not read gives its error.
    TCalibrationResult Calibration(const QString &name = TPixelCalibration::DefaultName(),
                                   const QString &unit = TPixelCalibration::DefaultUnit()) const;
};

namespace CalibrationText {

TCalibrationPaste Parse(const QString &text);
// The text Parse reads back to `calibration` whole; empty for one not Valid().
QString Format(const TPixelCalibration &calibration);

}  // namespace CalibrationText
