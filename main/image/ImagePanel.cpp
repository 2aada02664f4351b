#include "main/image/ImagePanel.h"

#include "camera/CameraCodes.h"
#include "forms/FormFont.h"
#include "main/chart/ChartMenu.h"
#include "main/chart/LineChart.h"
#include "main/data/figures/NumberText.h"
#include "main/image/ColourMap.h"
#include "main/image/LineScanImage.h"
#include "main/image/PixelTimeChart.h"

#include <QAbstractButton>
#include <QAction>
#include <QLocale>
#include <QMenu>
#include <QSignalBlocker>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The image's choices, in the order of their lists.
constexpr int kImageLines[] = {0, 1024, 2048, 4096, TLineScanImage::HISTORY_LINES};  // 0: one line a row
struct TCombineChoice {
    const char *label;
    TCombine rule;
};
constexpr TCombineChoice kImageCombine[] = {{"Brightest", TCombine::Brightest}, {"Mean", TCombine::Mean}};

constexpr int kPixelTimeMinHeight = 150;  // px: room for its count axis' labels
// The panel's share of the plots' height beside the chart's one: with the
// pixel over time as well, the chart keeps a third.
constexpr int kStretchImage = 1;
constexpr int kStretchWithPixelTime = 2;

QStringList imageLinesEntries()
{
    QStringList entries;
    const QLocale locale;
    for (int lines : kImageLines)
        entries << (lines == 0 ? QStringLiteral("1 line a row") : locale.toString(lines) + QStringLiteral(" lines"));
    return entries;
}

// A level as typed, in what the image shows (counts, or the quantity),
// group separators allowed, as its code; `fallback` when it is no number.
int levelFromText(const QString &text, const TImageScale &scale, int fallback)
{
    bool ok = false;
    if (scale.Counts()) {
        const int value = QLocale().toInt(text.trimmed(), &ok);
        return ok ? std::clamp(value, 0, int(UnitCameraDefs::MAX_COUNT)) : fallback;
    }
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    return ok && std::isfinite(value) ? scale.Code(value) : fallback;
}

}  // namespace

TImagePanel::TImagePanel(TLineChart *chart, QAbstractButton *shownBox, QWidget *parent)
    : QWidget(parent), FChart(chart), FShownBox(shownBox)
{
    setupUi(this);
    cb_imagelines->addItems(imageLinesEntries());
    for (const TCombineChoice &choice : kImageCombine)
        cb_imagecombine->addItem(QString::fromLatin1(choice.label));
    cb_imagecolours->addItems(TColourMap::PaletteLabels());
    // The saturated count as every number on screen is written.
    const QString saturated = NumberText::Screen(UnitCameraDefs::MAX_COUNT);
    chk_saturated->setText(saturated);
    chk_saturated->setToolTip(tr("Mark saturated pixels (count %1) in green").arg(saturated));
    // The row was drawn for one font; the panel has its window's by now.
    FRowGrown = fitRowToText(Panel3);
    SetUpImage();
    SetUpPixelTime();
    SetUpMenu();

    connect(FShownBox, &QAbstractButton::clicked, this, &TImagePanel::chk_imageClick);
    connect(chk_freeze, &QCheckBox::clicked, this, &TImagePanel::chk_freezeClick);
    connect(cb_imagelines, &QComboBox::activated, this, &TImagePanel::cb_imagelinesChange);
    connect(cb_imagecombine, &QComboBox::activated, this, &TImagePanel::cb_imagecombineChange);
    connect(cb_imagecolours, &QComboBox::activated, this, &TImagePanel::cb_imagecoloursChange);
    connect(chk_autolevels, &QCheckBox::clicked, this, &TImagePanel::chk_autolevelsClick);
    connect(ed_levellow, &QLineEdit::editingFinished, this, &TImagePanel::ed_levelsChange);
    connect(ed_levelhigh, &QLineEdit::editingFinished, this, &TImagePanel::ed_levelsChange);
    connect(chk_saturated, &QCheckBox::clicked, this, &TImagePanel::chk_saturatedClick);
    connect(Image1, &TLineScanImage::levelsChanged, this, &TImagePanel::Image1_levelsChange);
    connect(Image1, &TLineScanImage::frozenChanged, this, &TImagePanel::Image1_frozenChange);
    connect(Image1, &TLineScanImage::menuRequested, this, &TImagePanel::Image1_menuRequest);
    connect(PixelTime1, &TPixelTimeChart::closeRequested, this, [this] { PixelTime_toggle(false); });

    chk_imageClick();
    chk_autolevelsClick();
}

TImagePanel::~TImagePanel() = default;

void TImagePanel::AddLine(const uint16_t *counts, int n)
{
    Image1->AddLine(counts, n);
    PixelTime1->LineAdded();
}

// The image shares the chart's pixel axis, its calibration and its input.
void TImagePanel::SetUpImage()
{
    connect(FChart, &TLineChart::pixelAxisChanged, Image1, &TLineScanImage::SetPixelAxis);
    connect(FChart, &TLineChart::calibrationChanged, Image1, &TLineScanImage::SetCalibration);
    // The image shows what the chart shows; its history keeps the raw lines.
    connect(FChart, &TLineChart::quantityChanged, this, &TImagePanel::Chart1_quantityChange);
    connect(Image1, &TLineScanImage::pixelRangeRequested, FChart, &TLineChart::ShowPixelRange);
    connect(Image1, &TLineScanImage::resetRequested, FChart, &TLineChart::ZoomReset);
}

// Below the image, sharing its height, so that a click on the image or the
// chart can choose another pixel.
void TImagePanel::SetUpPixelTime()
{
    PixelTime1 = new TPixelTimeChart(Image1->History(), this);
    PixelTime1->setObjectName(QStringLiteral("PixelTime1"));
    PixelTime1->hide();
    PixelTime1->setMinimumHeight(kPixelTimeMinHeight);
    layoutPanel->addWidget(PixelTime1, 1);
    connect(FChart, &TLineChart::pixelAxisChanged, this, [this](const TPixelMapping &axis) { FChartAxis = axis; });
    connect(PixelTime1, &TPixelTimeChart::menuRequested, FChart, &TLineChart::PopupMenu);
    connect(FChart, &TLineChart::calibrationChanged, PixelTime1, &TPixelTimeChart::SetCalibration);
    PixelTime1->PickFrom(Image1, [this](const QPoint &pos) { return Image1->ReadOutAt(pos).pixel; });
    PixelTime1->PickFrom(FChart, [this](const QPoint &pos) {
        if (!FChart->PlotArea().contains(pos))
            return -1;
        const double pixel = FChartAxis.Pixel(pos.x());
        return std::clamp(static_cast<int>(std::lround(pixel)), 0, TLineHistory::LINE - 1);
    });
}

// One group of the chart's menu, whose keys work on the image and the pixel
// over time as on the chart: the menu opens from all three.
void TImagePanel::SetUpMenu()
{
    TChartMenu &menu = FChart->MenuEntries();
    const TChartMenu::TSection section = menu.AddSection({Image1, PixelTime1});
    // The image's keys stay the check boxes' and the image's own.
    menu.AddCheckBox(section, FShownBox, QStringLiteral("Image"));
    menu.AddCheckBox(section, chk_freeze, QStringLiteral("Freeze image"));
    // A key of its own: Ctrl+C is the line's.
    FCopyImage = menu.AddEntry(section, QStringLiteral("copyImage"), QStringLiteral("Copy image"),
                               QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(FCopyImage, &QAction::triggered, Image1, &TLineScanImage::Copy);
    FPixelTimeEntry = menu.AddEntry(section, QStringLiteral("pixelOverTime"), QStringLiteral("Pixel over time"), {}, true);
    connect(FPixelTimeEntry, &QAction::triggered, this, &TImagePanel::PixelTime_toggle);
    FPixelTimeSeconds = menu.AddEntry(section, QStringLiteral("pixelTimeSeconds"),
                                      QStringLiteral("Pixel over time in seconds"), {}, true);
    connect(FPixelTimeSeconds, &QAction::toggled, PixelTime1, &TPixelTimeChart::SetSeconds);
    FCopyPixelTime = menu.AddEntry(section, QStringLiteral("copyPixelTime"), QStringLiteral("Copy pixel over time"),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T));
    connect(FCopyPixelTime, &QAction::triggered, PixelTime1, &TPixelTimeChart::Copy);

    // Escape closes the pixel over time from any of the three views; no entry shows it.
    FClosePixelTime = new QAction(this);
    FClosePixelTime->setObjectName(QStringLiteral("closePixelTime"));
    FClosePixelTime->setShortcut(QKeySequence(Qt::Key_Escape));
    FClosePixelTime->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    for (QWidget *view : {static_cast<QWidget *>(FChart), static_cast<QWidget *>(Image1), static_cast<QWidget *>(PixelTime1)})
        view->addAction(FClosePixelTime);
    connect(FClosePixelTime, &QAction::triggered, this, [this] { PixelTime_toggle(false); });

    connect(menu.Menu(), &QMenu::aboutToShow, this, [this] {
        const bool shown = PixelTime1->isVisibleTo(this);
        FPixelTimeEntry->setEnabled(shown || FMenuPixel >= 0);
        FPixelTimeEntry->setText(shown || FMenuPixel < 0 ? QStringLiteral("Pixel over time")
                                                         : QStringLiteral("Pixel over time (pixel %1)").arg(FMenuPixel));
    });
    // After the entry picked has run: a menu from the chart has no image pixel.
    connect(menu.Menu(), &QMenu::aboutToHide, this, [this] { QTimer::singleShot(0, this, [this] { FMenuPixel = -1; }); });
    // The image and the pixel's chart open this menu too, and it holds the pointer while open.
    connect(menu.Menu(), &QMenu::aboutToHide, Image1, &TLineScanImage::FollowPointer);
    connect(menu.Menu(), &QMenu::aboutToHide, PixelTime1, &TPixelTimeChart::FollowPointer);
}

void TImagePanel::FollowShown()
{
    const bool image = FShownBox->isChecked();
    const bool pixelTime = PixelTime1->isVisibleTo(this);
    // The pixel over time stays while the image is off, and the panel with it.
    Panel3->setVisible(image);
    Image1->setVisible(image);
    setVisible(image || pixelTime);
    FCopyImage->setEnabled(image);
    FPixelTimeSeconds->setEnabled(pixelTime);
    FCopyPixelTime->setEnabled(pixelTime);
    FClosePixelTime->setEnabled(pixelTime);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    policy.setVerticalStretch(pixelTime ? kStretchWithPixelTime : kStretchImage);
    setSizePolicy(policy);
}

void TImagePanel::Image1_menuRequest(const QPoint &globalPos)
{
    // The image's pixel under the pointer, asked for before the menu opens.
    FMenuPixel = Image1->ReadOutAt(Image1->mapFromGlobal(globalPos)).pixel;
    FChart->PopupMenu(globalPos);
}

void TImagePanel::PixelTime_toggle(bool on)
{
    if (on && FMenuPixel >= 0)
        PixelTime1->SetPixel(FMenuPixel);
    PixelTime1->setVisible(on);
    FPixelTimeEntry->setChecked(on);
    FollowShown();
    if (on)
        PixelTime1->setFocus();
    else if (Image1->isVisible())
        Image1->setFocus();
}

void TImagePanel::Chart1_quantityChange(const TLineQuantity &quantity)
{
    TLineScanImage::TRowValues values;
    if (quantity.kind != TQuantityKind::Counts)
        values = [chart = FChart](const uint16_t *counts, double *out, int n) { chart->RowValues(counts, out, n); };
    Image1->SetQuantity(quantity, std::move(values));
    TPixelTimeChart::TPixelValue value;
    if (quantity.kind != TQuantityKind::Counts)
        value = [chart = FChart](int pixel, double count) { return chart->PixelValue(pixel, count); };
    PixelTime1->SetQuantity(quantity, std::move(value));
    Image1_levelsChange(Image1->Levels().low, Image1->Levels().high);
}

void TImagePanel::chk_imageClick() { FollowShown(); }

void TImagePanel::chk_freezeClick()
{
    Image1->SetFrozen(chk_freeze->isChecked());
    PixelTime1->SetFrozen(chk_freeze->isChecked());
}

void TImagePanel::cb_imagelinesChange() { Image1->SetLinesShown(kImageLines[std::max(0, cb_imagelines->currentIndex())]); }

void TImagePanel::cb_imagecombineChange()
{
    Image1->SetCombine(kImageCombine[std::max(0, cb_imagecombine->currentIndex())].rule);
}

void TImagePanel::cb_imagecoloursChange()
{
    Image1->SetPalette(static_cast<TPalette>(std::max(0, cb_imagecolours->currentIndex())));
}

// Fixed levels start where the automatic ones stood.
void TImagePanel::chk_autolevelsClick()
{
    const bool automatic = chk_autolevels->isChecked();
    ed_levellow->setEnabled(!automatic);
    ed_levelhigh->setEnabled(!automatic);
    Image1->SetAutoLevels(automatic);
    // The fields show the levels in force, whichever way the box went.
    Image1_levelsChange(Image1->Levels().low, Image1->Levels().high);
}

void TImagePanel::ed_levelsChange()
{
    if (chk_autolevels->isChecked())
        return;
    const TLevels now = Image1->Levels();
    const TImageScale &scale = Image1->Scale();
    Image1->SetLevels(
        {levelFromText(ed_levellow->text(), scale, now.low), levelFromText(ed_levelhigh->text(), scale, now.high)});
    // What the image took: in order, one count apart at least.
    Image1_levelsChange(Image1->Levels().low, Image1->Levels().high);
}

void TImagePanel::chk_saturatedClick() { Image1->SetMarkSaturated(chk_saturated->isChecked()); }

void TImagePanel::Image1_levelsChange(int low, int high)
{
    const TImageScale &scale = Image1->Scale();
    if (scale.Counts()) {
        const QLocale locale;
        ed_levellow->setText(locale.toString(low));
        ed_levelhigh->setText(locale.toString(high));
        return;
    }
    ed_levellow->setText(TImageScale::Text(scale.Value(low), scale.LevelDecimals()));
    ed_levelhigh->setText(TImageScale::Text(scale.Value(high), scale.LevelDecimals()));
}

void TImagePanel::Image1_frozenChange(bool frozen)
{
    const QSignalBlocker blocker(chk_freeze);
    chk_freeze->setChecked(frozen);
    PixelTime1->SetFrozen(frozen);
}
