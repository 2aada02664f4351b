/*
 * Lets the user build a pixel calibration from typed points, found peaks or pasted text, and
 * offers it to whoever listens to the signals. Refit is the centre: handlers that change the
 * points, the names or the fit end there, and it leaves in FResult either a calibration or the
 * reason there is none, which Copy and Apply then use. While FGiven holds coefficients they take
 * the place of a fit, until a cell, the peaks, a removed row or the fit's choice clears them. The
 * code's own writes to the table run with its signals blocked, because a cellChanged would count
 * as the user's edit.
 */
#include "main/calibration/UnitCalibration.h"

#include "main/data/figures/NumberText.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

enum TColumn { PixelColumn, ValueColumn, ResidualColumn };
constexpr double kSamePeak = 0.5;  // px: a peak this close to a row's pixel is that row's
constexpr int kCentreDecimals = 3;  // of a peak's centre in the pixel column
constexpr int kCoefficientDigits = 10;  // significant, as the window shows them (Copy keeps them all)
const QColor kRefusalColor(0xb0, 0x10, 0x10);

// A number as typed: in the user's locale, or with a decimal point as other programs write it.
std::optional<double> readNumber(const QString &text)
{
    // The user's locale comes first and wins where both readings are possible. With a decimal
    // comma, "1,5" gives 1.5 at the first try. Text that spells infinity or not-a-number is
    // refused as well, so a fit gets finite numbers.
    bool ok = false;
    double value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

QLocale shortLocale()
{
    // Without group separators 12345.5 is written as one run of digits, in the locale readNumber
    // tries first when the cell is read back.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// As short as it reads back the same.
QString exact(double value) { return shortLocale().toString(value, 'g', QLocale::FloatingPointShortest); }

}  // namespace

TfmCalibration::TfmCalibration(QWidget *parent) : QDialog(parent)
{
    ui.setupUi(this);
    ui.ed_name->setText(TPixelCalibration::DefaultName());
    ui.ed_unit->setText(TPixelCalibration::DefaultUnit());
    ui.tbl_points->setRowCount(TPixelCalibration::MIN_POINTS);
    // The shortcut belongs to the dialog, so it works from the table and buttons too; in the two
    // text fields eventFilter decides who gets the key.
    auto *paste = new QShortcut(QKeySequence::Paste, this);
    // Ctrl+V in the name or unit pastes a calibration, unless the text is one word for the field.
    ui.ed_name->installEventFilter(this);
    ui.ed_unit->installEventFilter(this);
    ui.tbl_points->setFocus();

    // textEdited and activated come from the user's actions, not from setText or setCurrentIndex.
    // So Refit can move the fit's choice without cb_fitChange taking it for the user's pick.
    connect(ui.ed_name, &QLineEdit::textEdited, this, &TfmCalibration::ed_namesChange);
    connect(ui.ed_unit, &QLineEdit::textEdited, this, &TfmCalibration::ed_namesChange);
    connect(ui.cb_fit, &QComboBox::activated, this, &TfmCalibration::cb_fitChange);
    connect(ui.tbl_points, &QTableWidget::cellChanged, this, &TfmCalibration::tbl_pointsChange);
    connect(ui.btn_addrow, &QPushButton::clicked, this, &TfmCalibration::btn_addrowClick);
    connect(ui.btn_removerow, &QPushButton::clicked, this, &TfmCalibration::btn_removerowClick);
    connect(ui.btn_addpeaks, &QPushButton::clicked, this, &TfmCalibration::btn_addpeaksClick);
    connect(ui.btn_paste, &QPushButton::clicked, this, &TfmCalibration::btn_pasteClick);
    connect(paste, &QShortcut::activated, this, &TfmCalibration::btn_pasteClick);
    connect(ui.btn_copy, &QPushButton::clicked, this, &TfmCalibration::btn_copyClick);
    connect(ui.btn_apply, &QPushButton::clicked, this, &TfmCalibration::btn_applyClick);
    connect(ui.btn_remove, &QPushButton::clicked, this, &TfmCalibration::btn_removeClick);
    connect(ui.btn_close, &QPushButton::clicked, this, &QDialog::close);

    // The first Refit runs on an empty table, so FResult and the message are set before a button
    // can ask for them.
    SetPeaks({});
    FollowRows();
    Refit();
}

TfmCalibration::~TfmCalibration() = default;

bool TfmCalibration::eventFilter(QObject *watched, QEvent *event)
{
    // Qt sends ShortcutOverride before the key press, and a line edit accepts it for Paste to keep
    // the key for itself. Leaving the event ignored and stopping it here lets the dialog's
    // shortcut run instead. The text is trimmed first, so "nm" with a newline after it still goes
    // into the field, while two lines or tabbed cells go to the table.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        const QString text = QGuiApplication::clipboard()->text().trimmed();
        if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t'))) {
            event->ignore();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmCalibration::ShowCalibration(const TPixelCalibration &calibration)
{
    if (!calibration.Valid())
        return;
    const QSignalBlocker blockName(ui.ed_name), blockUnit(ui.ed_unit);
    ui.ed_name->setText(calibration.Name());
    ui.ed_unit->setText(calibration.Unit());
    ShowPoints(calibration.Points());
    // The coefficients are taken over as they are, so Refit shows this calibration itself and not
    // a new fit through its points. Marking the fit as chosen keeps its order later, when an
    // edited point clears the coefficients.
    FGiven = calibration.Coefficients();
    FFitChosen = true;
    {
        const QSignalBlocker blockFit(ui.cb_fit);
        ui.cb_fit->setCurrentIndex(calibration.Order() - TPixelCalibration::MIN_ORDER);
    }
    FollowRows();
    Refit();
}

void TfmCalibration::SetPeaks(const std::vector<double> &centres)
{
    FPeaks = centres;
    ui.btn_addpeaks->setEnabled(!FPeaks.empty());
}

void TfmCalibration::ShowPoints(const std::vector<TCalibrationPoint> &points)
{
    // SetRows keeps at least MIN_POINTS rows, so there can be more rows than points; the loop goes
    // over the rows and blanks the surplus, or old text would stay in them.
    SetRows(static_cast<int>(points.size()));
    for (int r = 0; r < ui.tbl_points->rowCount(); ++r) {
        const bool point = r < static_cast<int>(points.size());
        SetCell(r, PixelColumn, point ? exact(points[static_cast<size_t>(r)].pixel) : QString());
        SetCell(r, ValueColumn, point ? exact(points[static_cast<size_t>(r)].value) : QString());
    }
}

void TfmCalibration::SetRows(int rows)
{
    const QSignalBlocker block(ui.tbl_points);
    ui.tbl_points->setRowCount(std::clamp(rows, TPixelCalibration::MIN_POINTS, TPixelCalibration::MAX_POINTS));
}

void TfmCalibration::SetCell(int row, int column, const QString &text)
{
    // Refit writes the residuals through here. Unblocked, each write would raise cellChanged, and
    // tbl_pointsChange would clear the given coefficients and call Refit again from inside itself.
    const QSignalBlocker block(ui.tbl_points);
    QTableWidgetItem *item = ui.tbl_points->item(row, column);
    // A table cell has no item until one is set. Residual cells are made read-only when created,
    // since they are results.
    if (!item) {
        item = new QTableWidgetItem;
        if (column == ResidualColumn)
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        ui.tbl_points->setItem(row, column, item);
    }
    item->setText(text);
}

// The buttons that change the rows, within 2..MAX_POINTS of them.
void TfmCalibration::FollowRows()
{
    const int rows = ui.tbl_points->rowCount();
    ui.btn_addrow->setEnabled(rows < TPixelCalibration::MAX_POINTS);
    ui.btn_removerow->setEnabled(rows > TPixelCalibration::MIN_POINTS);
}

// Stops at the first row that is half filled or not a number, and what it has already put into the
// vectors is then not to be used. Wholly empty rows are skipped, so a point's index can differ
// from its row: with only the first and third rows filled, rows is {0, 2}.
QString TfmCalibration::ReadPoints(std::vector<TCalibrationPoint> &points, std::vector<int> &rows) const
{
    const auto cell = [this](int row, int column) {
        const QTableWidgetItem *item = ui.tbl_points->item(row, column);
        return item ? item->text().trimmed() : QString();
    };
    for (int r = 0; r < ui.tbl_points->rowCount(); ++r) {
        const QString pixel = cell(r, PixelColumn), value = cell(r, ValueColumn);
        if (pixel.isEmpty() && value.isEmpty())
            continue;
        if (pixel.isEmpty() || value.isEmpty())
            return tr("Row %1: type its %2.").arg(r + 1).arg(pixel.isEmpty() ? tr("pixel") : tr("value"));
        const std::optional<double> p = readNumber(pixel), v = readNumber(value);
        if (!p || !v)
            return tr("Row %1: \"%2\" is not a number.").arg(r + 1).arg(p ? value : pixel);
        points.push_back({*p, *v});
        rows.push_back(r);
    }
    return {};
}

void TfmCalibration::Refit()
{
    std::vector<TCalibrationPoint> points;
    std::vector<int> rows;
    const QString unreadable = ReadPoints(points, rows);

    // Only the fits the points allow; the highest of them unless one was chosen.
    const int highest = TPixelCalibration::HighestOrder(static_cast<int>(points.size()));
    // The fit's list must hold one entry for each order from MIN_ORDER to MAX_ORDER, in that
    // order, since the index is the order less MIN_ORDER. All stay enabled while coefficients are
    // given or the points are too few for a fit.
    if (auto *fits = qobject_cast<QStandardItemModel *>(ui.cb_fit->model())) {
        for (int order = TPixelCalibration::MIN_ORDER; order <= TPixelCalibration::MAX_ORDER; ++order)
            fits->item(order - TPixelCalibration::MIN_ORDER)
                ->setEnabled(!FGiven.empty() || highest == 0 || order <= highest);
    }
    const int chosen = ui.cb_fit->currentIndex() + TPixelCalibration::MIN_ORDER;
    // Unless the user chose, the fit follows the points: two give linear, three quadratic, four
    // cubic. A chosen cubic with three points left is lowered to quadratic, and stays there when a
    // fourth point returns, because it still counts as chosen. Given coefficients keep their own
    // order.
    if (highest > 0 && FGiven.empty() && (!FFitChosen || chosen > highest)) {
        const QSignalBlocker block(ui.cb_fit);
        ui.cb_fit->setCurrentIndex(highest - TPixelCalibration::MIN_ORDER);
    }
    const int order = ui.cb_fit->currentIndex() + TPixelCalibration::MIN_ORDER;

    const QString name = ui.ed_name->text().trimmed(), unit = ui.ed_unit->text().trimmed();
    // A row that cannot be read comes first: it refuses even given coefficients, rather than
    // leaving that row out unnoticed.
    if (!unreadable.isEmpty())
        FResult = {{}, unreadable};
    else if (!FGiven.empty())
        FResult = TPixelCalibration::FromCoefficients(FGiven, name, unit, points);
    else
        FResult = TPixelCalibration::Fit(points, order, name, unit);

    // Cleared before the result is tested, so a refusal does not leave the residuals of an earlier
    // fit on show.
    for (int r = 0; r < ui.tbl_points->rowCount(); ++r)
        SetCell(r, ResidualColumn, QString());
    const TPixelCalibration &made = FResult.calibration;
    if (!FResult.Ok()) {
        ui.lbl_coefficients->clear();
        ui.lbl_rms->clear();
        ShowMessage(FResult.error, true);
        return;
    }
    const std::vector<double> &residuals = made.Residuals();
    // Residuals are in the order of the points; rows leads each one back to its table row across
    // the empty ones.
    for (size_t i = 0; i < residuals.size() && i < rows.size(); ++i)
        SetCell(rows[i], ResidualColumn, NumberText::Screen(residuals[i], made.ValueDecimals() + 1));
    const std::vector<double> c = made.Coefficients();
    // The index is the power of the pixel, so coefficient 2 is written as c2·p².
    static const char *const kPowers[] = {"", "·p", "·p²", "·p³"};
    QStringList formula, values;
    for (size_t k = 0; k < c.size() && k < std::size(kPowers); ++k) {
        formula << QStringLiteral("c%1").arg(k) + QString::fromUtf8(kPowers[k]);
        values << tr("c%1 = %2").arg(k).arg(shortLocale().toString(c[k], 'g', kCoefficientDigits));
    }
    ui.lbl_coefficients->setText(tr("%1 = %2, %3 (%4)")
                                     .arg(made.Title(), formula.join(QStringLiteral(" + ")),
                                          values.join(QStringLiteral(", ")), FGiven.empty() ? tr("fitted") : tr("given")));
    const std::optional<double> rms = made.Rms();
    // Coefficients given without points have nothing to compare with, and so no RMS.
    ui.lbl_rms->setText(rms ? tr("RMS residual: %1 %2").arg(NumberText::Screen(*rms, made.ValueDecimals() + 1), unit)
                            : tr("No points: no residuals."));
    ShowMessage({}, false);
}

void TfmCalibration::ShowMessage(const QString &text, bool refusal)
{
    QPalette palette = ui.lbl_message->palette();
    // The local palette hides the method of that name, hence this->. The window's own text colour
    // replaces the red of an earlier refusal.
    palette.setColor(QPalette::WindowText, refusal ? kRefusalColor : this->palette().color(QPalette::WindowText));
    ui.lbl_message->setPalette(palette);
    ui.lbl_message->setText(text);
}

void TfmCalibration::ed_namesChange() { Refit(); }

void TfmCalibration::cb_fitChange(int)
{
    FFitChosen = true;
    FGiven.clear();
    Refit();
}

void TfmCalibration::tbl_pointsChange()
{
    FGiven.clear();
    Refit();
}

void TfmCalibration::btn_addrowClick()
{
    // No Refit is needed: an empty row adds no point, and given coefficients stay as they are.
    SetRows(ui.tbl_points->rowCount() + 1);
    FollowRows();
}

// The row picked, else the last; at the least rows, it is emptied instead.
void TfmCalibration::btn_removerowClick()
{
    const int rows = ui.tbl_points->rowCount();
    const int row = ui.tbl_points->currentRow() >= 0 ? ui.tbl_points->currentRow() : rows - 1;
    if (rows > TPixelCalibration::MIN_POINTS) {
        // Removed with the signals blocked; the call of tbl_pointsChange at the end drops given
        // coefficients and refits once.
        const QSignalBlocker block(ui.tbl_points);
        ui.tbl_points->removeRow(row);
    }
    FollowRows();
    tbl_pointsChange();
}

// In the order of their pixels, into the empty rows first; a peak on a row's pixel is not added again.
void TfmCalibration::btn_addpeaksClick()
{
    std::vector<double> centres = FPeaks;
    std::sort(centres.begin(), centres.end());
    const auto cell = [this](int row, int column) {
        const QTableWidgetItem *item = ui.tbl_points->item(row, column);
        return item ? item->text().trimmed() : QString();
    };
    // A row counts as empty when both its pixel and its value are blank. One with a value but no
    // pixel is neither filled nor compared, so the user's value is not overwritten.
    std::vector<int> empty;
    std::vector<double> pixels;
    for (int r = 0; r < ui.tbl_points->rowCount(); ++r) {
        if (cell(r, PixelColumn).isEmpty() && cell(r, ValueColumn).isEmpty())
            empty.push_back(r);
        else if (const std::optional<double> p = readNumber(cell(r, PixelColumn)))
            pixels.push_back(*p);
    }
    size_t nextEmpty = 0;
    int left = 0;
    for (double centre : centres) {
        // With a row at pixel 100, a peak at 100.4 is taken as that row's and skipped, while one
        // at 100.5 is added, as the distance must be below kSamePeak.
        if (std::any_of(pixels.begin(), pixels.end(), [centre](double p) { return std::abs(p - centre) < kSamePeak; }))
            continue;
        int row = -1;
        if (nextEmpty < empty.size()) {
            row = empty[nextEmpty++];
        } else if (ui.tbl_points->rowCount() < TPixelCalibration::MAX_POINTS) {
            row = ui.tbl_points->rowCount();
            SetRows(row + 1);
        } else {
            ++left;
            continue;
        }
        SetCell(row, PixelColumn, NumberText::Pixel(centre, kCentreDecimals));
        SetCell(row, ValueColumn, QString());
    }
    FollowRows();
    tbl_pointsChange();
    // After the refit, whose own message would otherwise replace this one. That refit usually asks
    // for a value, as the rows just filled have only a pixel.
    if (left > 0)
        ShowMessage(tr("%n peak(s) left out: a calibration takes at most %1 points.", nullptr, left)
                        .arg(TPixelCalibration::MAX_POINTS),
                    true);
}

void TfmCalibration::btn_pasteClick()
{
    const TCalibrationPaste paste = CalibrationText::Parse(QGuiApplication::clipboard()->text());
    if (!paste.Ok()) {
        ShowMessage(tr("Not pasted: %1").arg(paste.error), true);
        return;
    }
    // Tested before a control is touched, so a refused paste leaves the window as it was. SetRows
    // would otherwise cut the table to MAX_POINTS and drop the remaining points.
    if (paste.points.size() > static_cast<size_t>(TPixelCalibration::MAX_POINTS)) {
        ShowMessage(tr("Not pasted: a calibration takes at most %1 points.").arg(TPixelCalibration::MAX_POINTS), true);
        return;
    }
    {
        const QSignalBlocker blockName(ui.ed_name), blockUnit(ui.ed_unit);
        // A name or unit that the text does not give leaves its field unchanged.
        if (paste.name)
            ui.ed_name->setText(*paste.name);
        if (paste.unit)
            ui.ed_unit->setText(*paste.unit);
    }
    // The text is the calibration whole: coefficients alone leave no points.
    ShowPoints(paste.points);
    FGiven = paste.coefficients;
    // Points alone reset the choice, so Refit takes the highest fit they allow. Coefficients fix
    // it: three of them mean order 2, and the list is set to quadratic.
    FFitChosen = !FGiven.empty();
    if (!FGiven.empty()) {
        const QSignalBlocker block(ui.cb_fit);
        ui.cb_fit->setCurrentIndex(std::clamp(static_cast<int>(FGiven.size()) - 1, TPixelCalibration::MIN_ORDER,
                                              TPixelCalibration::MAX_ORDER) -
                                   TPixelCalibration::MIN_ORDER);
    }
    FollowRows();
    Refit();
}

void TfmCalibration::btn_copyClick()
{
    if (!FResult.Ok()) {
        ShowMessage(tr("Nothing copied: %1").arg(FResult.error), true);
        return;
    }
    QGuiApplication::clipboard()->setText(CalibrationText::Format(FResult.calibration));
    ShowMessage(tr("Copied: Paste takes it back whole."), false);
}

void TfmCalibration::btn_applyClick()
{
    if (!FResult.Ok()) {
        ShowMessage(tr("Not applied: %1 The calibration in force is unchanged.").arg(FResult.error), true);
        return;
    }
    // The listener is called before the message is shown; the window itself keeps no record of
    // what is in force.
    emit applyRequested(FResult.calibration);
    ShowMessage(tr("In force: %1, %2.").arg(FResult.calibration.Title(),
                                            TPixelCalibration::OrderName(FResult.calibration.Order())),
                false);
}

void TfmCalibration::btn_removeClick()
{
    emit removeRequested();
    ShowMessage(tr("Removed: the axis shows pixels."), false);
}
