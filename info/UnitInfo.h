// The device information window: what the open camera reports about itself,
// asked anew each time the window is shown. UI thread only.
#pragma once

#include "ui_UnitInfo.h"

#include <QDialog>

class TfmInfo : public QDialog, public Ui::TfmInfo
{
    Q_OBJECT

public:
    explicit TfmInfo(QWidget *parent = nullptr);

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TfmInfo *fmInfo;
