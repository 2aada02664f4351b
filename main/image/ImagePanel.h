// The image's panel under the line chart: the line-scan image, the row of
// its controls above it, the pixel-over-time chart below it, and their
// group in the chart's menu. It shares the chart's pixel axis and menu, and
// takes each raw line from whoever reads the lines. UI thread.
#pragma once

#include "main/data/axis/PixelMapping.h"
#include "main/data/line/LineQuantity.h"
#include "ui_ImagePanel.h"

#include <QWidget>

#include <cstdint>

class QAbstractButton;
class QAction;
class TLineChart;
class TPixelTimeChart;

class TImagePanel : public QWidget, private Ui::TImagePanel
{
    Q_OBJECT

public:
    // `chart` is the line chart above, whose axis and menu the panel shares;
    // `shownBox` the window's check box that shows the panel. Both outlive it.
    TImagePanel(TLineChart *chart, QAbstractButton *shownBox, QWidget *parent);
    ~TImagePanel() override;

    // Every raw line, whether the panel is shown or not: into the image's
    // history first, then to the pixel over time, which reads that history.
    // counts[0..n-1] are valid only during the call.
    void AddLine(const uint16_t *counts, int n);
    // How much wider the row of controls grew to fit its texts in the font
    // it got, in px.
    int RowGrown() const { return FRowGrown; }

private:
    void SetUpImage();
    void SetUpPixelTime();
    void SetUpMenu();

    void chk_imageClick();
    void chk_freezeClick();
    void cb_imagelinesChange();
    void cb_imagecombineChange();
    void cb_imagecoloursChange();
    void chk_autolevelsClick();
    void ed_levelsChange();  // either level edited
    void chk_saturatedClick();
    void Image1_levelsChange(int low, int high);
    void Chart1_quantityChange(const TLineQuantity &quantity);
    void Image1_frozenChange(bool frozen);
    void Image1_menuRequest(const QPoint &globalPos);
    void PixelTime_toggle(bool on);
    // The entries' states from what is shown: their keys idle while greyed.
    void FollowShown();

    TLineChart *FChart;
    QAbstractButton *FShownBox;
    TPixelTimeChart *PixelTime1 = nullptr;  // one pixel over time, below the image
    QAction *FCopyImage = nullptr;
    QAction *FPixelTimeEntry = nullptr;
    QAction *FPixelTimeSeconds = nullptr;
    QAction *FCopyPixelTime = nullptr;
    QAction *FClosePixelTime = nullptr;
    int FMenuPixel = -1;  // the image's pixel where its menu was asked for
    TPixelMapping FChartAxis;  // the chart's pixel axis, as last laid out
    int FRowGrown = 0;
};
