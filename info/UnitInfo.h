// The device information window: what the open camera reports about itself,
// asked anew each time the window is shown. UI thread only.
#pragma once

#include "ui_UnitInfo.h"

#include <QDialog>

// A fixed-size tool window, shown modally with exec(); "Close" and the close
// box hide it with QDialog::Rejected. Each showing centres it over its parent
// (the main window) and runs FormShow.
class TfmInfo : public QDialog, public Ui::TfmInfo
{
    Q_OBJECT

public:
    explicit TfmInfo(QWidget *parent = nullptr);

    // Reads sensor, board type, pixel count and both firmware versions into
    // the labels. A failed read empties its label, except the pixel count,
    // which keeps its last text. Driver texts are shown as plain text and
    // whole: a long one moves the value column left, as far as the widest
    // caption allows; only a text longer than that is cut, whole in its tool tip.
    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void centreOverParent();
    void FitValues();

    int FValueColumn;  // x of the value labels in the form, where a short text starts
};

// The one instance, created hidden at start with the main window as parent.
extern TfmInfo *fmInfo;
