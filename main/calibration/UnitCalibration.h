// The window "Pixel axis calibration": a table of points (pixel, value),
// 2 to MAX_POINTS rows, the calibration's name and unit, and its fit
// (Linear, Quadratic or Cubic, at most points - 1, the highest allowed
// unless the user chose another), refitted as the points change, with its
// coefficients, each point's residual and their RMS. Add found peaks fills
// the pixel column from the peaks on show; Paste (also Ctrl+V anywhere in
// the window, the name and unit fields too unless the clipboard holds a
// single line for them) and Copy read and write the calibration as
// CalibrationText's text. Apply (the
// default button) and Remove only ask: whoever holds the pixel axis puts the
// calibration in force. What cannot be a calibration is said in the window,
// and nothing is asked then. Not modal. UI thread.
#pragma once

#include "main/data/axis/CalibrationText.h"
#include "main/data/axis/PixelCalibration.h"
#include "ui_UnitCalibration.h"

#include <QDialog>

#include <vector>

class TfmCalibration : public QDialog
{
    Q_OBJECT

public:
    explicit TfmCalibration(QWidget *parent = nullptr);
    ~TfmCalibration() override;

    // Fills the controls from `calibration` (its points, name, unit and
    // coefficients); one not Valid() leaves them as they are.
    void ShowCalibration(const TPixelCalibration &calibration);
    // The centres (pixels) of the peaks on show; none greys Add found peaks.
    void SetPeaks(const std::vector<double> &centres);
    // What the controls make now: a calibration, or why none.
    const TCalibrationResult &Result() const { return FResult; }

signals:
    // Apply with a calibration made.
    void applyRequested(const TPixelCalibration &calibration);
    // Remove: back to pixels.
    void removeRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ed_namesChange();  // the name or the unit edited
    void cb_fitChange(int index);
    void tbl_pointsChange();
    void btn_addrowClick();
    void btn_removerowClick();
    void btn_addpeaksClick();
    void btn_pasteClick();
    void btn_copyClick();
    void btn_applyClick();
    void btn_removeClick();

    // The points of the rows filled, or the message naming the row that is
    // not; `rows` gets each point's row.
    QString ReadPoints(std::vector<TCalibrationPoint> &points, std::vector<int> &rows) const;
    // The fit, coefficients, residuals and RMS anew from the controls.
    void Refit();
    // The table holds `points`, and empty rows up to MIN_POINTS.
    void ShowPoints(const std::vector<TCalibrationPoint> &points);
    void SetRows(int rows);
    void SetCell(int row, int column, const QString &text);
    void ShowMessage(const QString &text, bool refusal);
    void FollowRows();

    Ui::TfmCalibration ui;
    TCalibrationResult FResult;
    std::vector<double> FGiven;  // coefficients pasted or shown: the fit until a point or the fit changes
    bool FFitChosen = false;     // the user picked the fit: kept while the points allow it
    std::vector<double> FPeaks;
};
