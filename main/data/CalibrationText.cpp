/*
 * Reads a calibration from pasted text and writes one out as text. Parse takes the text row by
 * row, sorts each row into name, unit, coefficients, header or point, and stops at the first one
 * it refuses. Calibration then builds the result from what was collected, or hands on the error.
 * Format writes its rows with the same keywords that Parse looks for, so the two have to change
 * together.
 */
#include "main/data/CalibrationText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

const QString kName = QStringLiteral("Name");
const QString kUnit = QStringLiteral("Unit");
const QString kCoefficients = QStringLiteral("Coefficients");
const QString kPixel = QStringLiteral("Pixel");

QString tr(const char *text) { return QCoreApplication::translate("CalibrationText", text); }

const QRegularExpression &separators()
{
    static const QRegularExpression re(QStringLiteral("[\\t ,;]+"));
    return re;
}

// A keyword row, `Name<sep>rest`: the rest of the line, or nothing when
// the row is not that keyword's.
std::optional<QString> keywordRest(const QString &line, const QString &keyword)
{
    if (!line.startsWith(keyword, Qt::CaseInsensitive))
        return std::nullopt;
    const QString rest = line.mid(keyword.size());
    // A keyword alone on its row gives an empty text, not nothing: the name or unit then counts as
    // given, and the default does not replace it.
    if (rest.isEmpty())
        return QString();
    const QRegularExpressionMatch sep = separators().match(rest);
    if (!sep.hasMatch() || sep.capturedStart() != 0)
        return std::nullopt;  // "Named...", not "Name"
    return rest.mid(sep.capturedLength()).trimmed();
}

// C locale, whatever the user's: pasted numbers come from other programs.
std::optional<double> number(const QString &field)
{
    bool ok = false;
    const double v = field.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString numberText(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Tabs or line ends in a name would change the text's rows.
QString oneLine(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return out.trimmed();
}

}  // namespace

TCalibrationPaste CalibrationText::Parse(const QString &text)
{
    TCalibrationPaste paste;
    const QStringList lines = text.split(u'\n');
    bool header = false;
    bool coefficients = false;
    auto fail = [&](int line, const QString &why) {
        paste.error = tr("Line %1: %2").arg(line).arg(why);
        return paste;
    };
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNo = i + 1;
        // Also takes off the carriage return that a Windows line end leaves after the split at
        // newlines.
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        if (const auto name = keywordRest(line, kName)) {
            paste.name = *name;
            continue;
        }
        if (const auto unit = keywordRest(line, kUnit)) {
            paste.unit = *unit;
            continue;
        }
        const QStringList fields = line.split(separators(), Qt::SkipEmptyParts);
        if (fields.first().compare(kCoefficients, Qt::CaseInsensitive) == 0) {
            if (coefficients)
                return fail(lineNo, tr("a second Coefficients row."));
            coefficients = true;
            // The keyword itself is not counted: "Coefficients 400 0.5" has three fields and two
            // numbers.
            const int count = static_cast<int>(fields.size()) - 1;
            if (count < TPixelCalibration::MIN_ORDER + 1 || count > TPixelCalibration::MAX_COEFFICIENTS)
                return fail(lineNo, tr("Coefficients takes %1 to %2 numbers, c0 first; it has %3.")
                                        .arg(TPixelCalibration::MIN_ORDER + 1)
                                        .arg(TPixelCalibration::MAX_COEFFICIENTS)
                                        .arg(count));
            for (int f = 1; f < fields.size(); ++f) {
                const auto v = number(fields[f]);
                if (!v)
                    return fail(lineNo, tr("\"%1\" is not a number.").arg(fields[f]));
                paste.coefficients.push_back(*v);
            }
            continue;
        }
        std::vector<double> values;
        QString notNumber;
        for (const QString &f : fields) {
            if (const auto v = number(f))
                values.push_back(*v);
            else if (notNumber.isEmpty())
                notNumber = f;
        }
        // Only one row may pass as the header, and only before the first point. A Coefficients row
        // may come earlier, as it does in Format's text. A row of words after that falls through
        // to the error below.
        if (values.empty() && !header && paste.points.empty()) {
            header = true;
            // "Pixel<TAB>Wavelength (nm)", as Copy and the copied line head their columns.
            static const QRegularExpression titled(QStringLiteral("^[^\\t,;]*[\\t,;]\\s*(.*\\S)\\s*\\(([^()]*)\\)$"));
            // "Pixel<TAB>Wavelength (nm)" gives the name "Wavelength" and the unit "nm", in place
            // of those from earlier rows. A header without a unit in brackets is accepted too, but
            // sets neither.
            if (const QRegularExpressionMatch m = titled.match(line); m.hasMatch()) {
                paste.name = m.captured(1);
                paste.unit = m.captured(2).trimmed();
            }
            continue;
        }
        if (!notNumber.isEmpty())
            return fail(lineNo, tr("\"%1\" is not a number.").arg(notNumber));
        if (values.size() != 2)
            return fail(lineNo, tr("a point is two numbers, pixel and value; this row has %1.").arg(values.size()));
        paste.points.push_back({values[0], values[1]});
    }
    // A text with only a name, a unit or a header ends here, as does an empty one; no single row
    // is at fault, so the message names none.
    if (paste.points.empty() && paste.coefficients.empty())
        paste.error = tr("The text holds no points and no coefficients.");
    return paste;
}

TCalibrationResult TCalibrationPaste::Calibration(const QString &defaultName, const QString &defaultUnit) const
{
    if (!Ok())
        return {{}, error};
    const QString n = name.value_or(defaultName);
    const QString u = unit.value_or(defaultUnit);
    // Coefficients win over a fit even when there are points, which are passed along with them.
    if (!coefficients.empty())
        return TPixelCalibration::FromCoefficients(coefficients, n, u, points);
    // The order follows from the number of points, so one more pasted row can change the order of
    // the fit.
    return TPixelCalibration::Fit(points, TPixelCalibration::HighestOrder(static_cast<int>(points.size())), n, u);
}

QString CalibrationText::Format(const TPixelCalibration &calibration)
{
    if (!calibration.Valid())
        return {};
    const QString name = oneLine(calibration.Name());
    const QString unit = oneLine(calibration.Unit());
    // The Coefficients row is left open here: each number brings its own tab, and the newline
    // comes with the Pixel row.
    QString text = kName + u'\t' + name + u'\n' + kUnit + u'\t' + unit + u'\n' + kCoefficients;
    for (double c : calibration.Coefficients())
        text += u'\t' + numberText(c);
    text += u'\n' + kPixel + u'\t' + oneLine(calibration.Title()) + u'\n';
    for (const TCalibrationPoint &pt : calibration.Points())
        text += numberText(pt.pixel) + u'\t' + numberText(pt.value) + u'\n';
    return text;
}
