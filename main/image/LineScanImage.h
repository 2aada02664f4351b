// The line-scan image: the picture that the lines build, one row a line
// (or several lines combined on a row when more are shown than the view
// has rows), the newest at the top, older ones moving down; on the line
// chart's pixel axis, placed by SetPixelAxis, with a colour bar in the
// margin to its left.
//
// Every line enters a history of HISTORY_LINES lines as it arrives (a
// copy and its arrival time), whether the view is shown or not, so that
// turning it on shows what came just before. While shown and live, a line
// is also folded into the row being combined. A redraw adds only the rows
// completed since the redraw before, scrolling the rest down; a change of
// view (shown, resized, zoom or pan, lines shown, combine rule, levels,
// palette) renders every row again. Zoom, pan and reset on the image are
// asked of whoever owns the pixel axis, and its context menu of whoever
// holds one, through signals.
// Everything here runs on the UI thread.
#pragma once

#include "main/data/axis/PixelCalibration.h"
#include "main/data/image/ImageColumns.h"
#include "main/data/image/ImageScale.h"
#include "main/data/image/LineHistory.h"
#include "main/data/image/RowCombiner.h"
#include "main/image/ColourBar.h"
#include "main/image/ColourMap.h"
#include "main/view/input/AxisInput.h"
#include "main/view/input/PointerHover.h"
#include "main/view/pace/RedrawPacer.h"

#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class TLineScanImage : public QWidget
{
    Q_OBJECT

public:
    static constexpr int HISTORY_LINES = 8192;

    explicit TLineScanImage(QWidget *parent = nullptr);
    ~TLineScanImage() override;

    // Every line, as it arrives: counts[0..n-1] enter the history (n cut
    // to the pixel count; the other pixels keep the line before's).
    void AddLine(const uint16_t *counts, int n);

    // The pixel axis as the line chart above lays it out: the picture's
    // columns lie under its points.
    void SetPixelAxis(const TPixelMapping &axis);
    // The pixel axis' calibration, as the chart above has it in force: the
    // read-out gives a pixel's value first.
    void SetCalibration(const TPixelCalibration &calibration);
    const TPixelCalibration &Calibration() const { return FCalibration; }
    // How many lines the image shows: from its own height (one line a row,
    // for `lines` below that) up to HISTORY_LINES. Rows hold whole lines,
    // ceil(lines / rows) each, and fill the height, so the image shows at
    // least `lines`, or, where the history is too short for that many rows
    // of that many lines, one line less a row: the rows always fill it.
    void SetLinesShown(int lines);
    void SetCombine(TCombine rule);
    void SetPalette(TPalette palette);
    // Automatic levels, or the fixed ones of SetLevels; turned off, the
    // fixed levels start where the automatic ones stood.
    void SetAutoLevels(bool on);
    void SetLevels(TLevels levels);
    void SetMarkSaturated(bool on);
    // What the rows show: with no `values`, the raw counts; otherwise each
    // row of raw counts (combined from the history, which keeps them) made
    // into the values of `quantity` by `values` (n counts to n values), and
    // shown in codes over its full range (TImageScale). The rows are made
    // anew at once and fixed levels go back to the full range, unless the
    // rows were counts and stay so.
    using TRowValues = std::function<void(const uint16_t *counts, double *values, int n)>;
    void SetQuantity(const TLineQuantity &quantity, TRowValues values);
    const TImageScale &Scale() const { return FScale; }
    // Frozen: the picture holds still while lines keep entering the
    // history; live again, it shows the newest lines. A change of the rows
    // themselves (height, lines shown, combine rule) ends a freeze.
    void SetFrozen(bool frozen);

    TLevels Levels() const { return FMap.Levels(); }
    int LinesPerRow() const { return FCombiner.LinesPerRow(); }
    // Rows that hold lines, from the top.
    int RowsShown() const { return FRows.Count(); }
    const TLineHistory &History() const { return FHistory; }
    // The picture as shown, one pixel a screen pixel, and where it lies.
    const QImage &Picture() const { return FPicture; }
    QRect ImageArea() const { return FArea; }

    // What lies under a point of the widget.
    struct TReadOut {
        int pixel = -1;         // -1: no line there
        int linesAgo = 0;       // the row's newest line, before the newest shown
        double secondsAgo = 0;  // the same, from the arrival times
        int count = 0;          // the row's code at `pixel`: its count while the rows show counts
        double value = 0;       // what that code stands for; NaN for a pixel without value
        QString name;           // "count", or the quantity's name in lower case
        int decimals = 0;       // of `value`
    };
    TReadOut ReadOutAt(const QPoint &pos) const;
    // "pixel P   N lines ago (T s)   count C" in the user's locale, the
    // pixel as `calibration` says it (its value first), the quantity's name
    // and value in place of the count's.
    static QString ReadOutText(const TReadOut &at, const TPixelCalibration &calibration = {});

    // The memory the image holds, in bytes: the history, the rows shown,
    // the picture and the tables.
    size_t Bytes() const;

    // Puts the picture as shown on the clipboard, as an image.
    void Copy() const;
    // The read-out where the pointer is now, when no move or leave could
    // tell: an open menu held the pointer, or the view moved under it.
    void FollowPointer() { FHover.Follow(); }

signals:
    void pixelRangeRequested(double xMin, double xMax);
    void resetRequested();
    // A right click: the context menu asked for at `globalPos`.
    void menuRequested(const QPoint &globalPos);
    // The automatic levels moved.
    void levelsChanged(int low, int high);
    // A freeze ended by a change of the rows.
    void frozenChanged(bool frozen);
    // Emitted after each paint that added rows or rendered them anew.
    void redrawn();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Layout();
    void Recombine();
    void UpdateLevels();
    void LevelsTick();
    void RenderAll();
    void RenderNew();
    void RenderRow(int row);
    void Rebuild();
    void PaintReadOut(QPainter &p);
    // The row of raw counts as the rows show it: itself, or FCodes.
    const uint16_t *Shown(const uint16_t *row);

    TLineHistory FHistory;
    TLineHistory FRows;  // the combined rows shown, newest first
    TRowCombiner FCombiner;
    TImageColumns FColumns;
    TColourMap FMap;
    TAutoLevels FAutoLevelsFrom;
    TColourBar FBar;
    QElapsedTimer FClock;  // arrival times

    int FLinesShown = 0;  // as asked; 0: one line a row
    TCombine FRule = TCombine::Brightest;
    bool FAutoLevels = true;
    TLevels FFixedLevels;
    TPalette FPalette = TPalette::Grey;
    bool FMarkSaturated = false;
    bool FFrozen = false;
    TImageScale FScale;
    TRowValues FValues;  // empty: the rows are the counts
    std::vector<double> FRowValues;  // reused: a row's values
    std::vector<uint16_t> FCodes;    // reused: a row's codes

    TPixelMapping FAxis{0, TLineHistory::LINE - 1, 0, 1};
    TPixelCalibration FCalibration;
    QRect FArea;      // the picture, in widget coordinates
    QImage FPicture;  // the rows rendered, FArea's size

    bool FRecombine = true;  // the rows must be combined anew from the history
    bool FRerender = true;   // every row must be rendered anew
    int FPending = 0;        // rows completed since the last redraw
    int FRowsSinceLevels = 0;
    TRedrawPacer FPacer;
    TAxisInput FInput;  // pan, wheel and reset, as the chart's
    QTimer FLevelsTimer;

    TPointerHover FHover;
    double FPanMin = 0;  // the axis' xMin where a pan began
};
