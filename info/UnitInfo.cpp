#include "UnitInfo.h"

#include "UnitCameraDefs.h"

using namespace UnitCameraDefs;

TfmInfo *fmInfo = nullptr;

TfmInfo::TfmInfo(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmInfo::FormShow() {}

void TfmInfo::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}
