#include "info/UnitInfo.h"

#include "forms/FormFont.h"

#include "camera/UnitCameraDefs.h"

#include <QFont>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

using namespace UnitCameraDefs;

TfmInfo *fmInfo = nullptr;

namespace {

const QString kBoardPrefix = QStringLiteral("CMB-");
// The room kept around the values.
constexpr int kRightMargin = 6;
constexpr int kColumnGap = 4;

}  // namespace

TfmInfo::TfmInfo(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    // Every value label starts where the form puts the first one.
    FValueColumn = lb_cbm_type->x();
    // Pixel sizes and the platform's family cannot be written in the form;
    // windows have their own font, not inherited from the main window.
    setFont(formFont());
    Label1->setFont(formTitleFont());
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmInfo::FormShow()
{
    uint16_t wSensorType = 0;
    uint16_t wPixelCount = 0;
    uint16_t wVersion = 0;

    lb_lscb_type->clear();
    if (ls_getsensortype(&wSensorType, &wPixelCount) == RET_OK) {
        lb_lscb_type->setText(driverText(ls_getsensorname(wSensorType)));
        lb_pixelcount->setText(QString::number(wPixelCount));
    }

    lb_cbm_type->clear();
    if (ls_getmcu2sensortype(&wSensorType, DEVICE_ARG) == RET_OK)
        lb_cbm_type->setText(kBoardPrefix + driverText(ls_getsensorname(wSensorType)));

    // No result code here: whatever the driver answers is shown, also with no camera open.
    wVersion = ls_getmcu1version(ls_currentdeviceindex());
    lb_mcu1_version->setText(versionText(wVersion));

    lb_mcu2_version->clear();
    if (ls_getmcu2version(&wVersion, DEVICE_ARG) == RET_OK)
        lb_mcu2_version->setText(versionText(wVersion));
    FitValues();
}

void TfmInfo::FitValues()
{
    const QLabel *const captions[] = {Label3, Label2, Label5, Label4, Label15};
    QLabel *const values[] = {lb_cbm_type, lb_lscb_type, lb_pixelcount, lb_mcu1_version, lb_mcu2_version};
    int captionsEnd = 0;
    for (const QLabel *caption : captions)
        captionsEnd = std::max(captionsEnd, caption->x() + caption->fontMetrics().horizontalAdvance(caption->text()));
    int widest = 0;
    for (const QLabel *value : values)
        widest = std::max(widest, value->fontMetrics().horizontalAdvance(value->text()));
    const int right = width() - kRightMargin;
    const int x = std::max(captionsEnd + kColumnGap, std::min(FValueColumn, right - widest));
    for (QLabel *value : values) {
        value->setGeometry(x, value->y(), right - x, value->height());
        const bool whole = value->fontMetrics().horizontalAdvance(value->text()) <= value->width();
        value->setToolTip(whole ? QString() : value->text());
    }
}

void TfmInfo::showEvent(QShowEvent *event)
{
    // Restoring from minimised is no new showing.
    if (!event->spontaneous()) {
        centreOverParent();
        FormShow();
    }
    QDialog::showEvent(event);
}

void TfmInfo::centreOverParent()
{
    const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect frame = frameGeometry();
    if (owner)
        frame.moveCenter(owner->frameGeometry().center());
    else if (const QScreen *s = screen())
        frame.moveCenter(s->availableGeometry().center());

    // A main window partly off the screen must not push this one out of reach.
    const QScreen *target = owner ? owner->screen() : screen();
    if (target) {
        const QRect area = target->availableGeometry();
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() - frame.width() + 1)));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() - frame.height() + 1)));
    }
    move(frame.topLeft());
}
