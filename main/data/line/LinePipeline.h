// The line's way from the camera to the screen, without widgets: each raw
// line is copied in (and, while averaging, entered into the running mean);
// at a redraw the line drawn is made from it: the raw line, then the
// running mean, then minus the dark, then the stages later tools add, in
// the order they were added. The newest raw line as of that redraw stays
// beside it, for what is a fact about the camera's line (saturation), which
// a mean or a dark would hide. A line costs a copy (and the mean's one
// pass); the rest is done per redraw. UI thread.
#pragma once

#include "main/data/line/DarkReference.h"
#include "main/data/line/LineAverage.h"
#include "main/data/line/LineQuantity.h"

#include <QtGlobal>

#include <cstdint>
#include <vector>

// A step a later tool adds to the line drawn, after the dark's.
class TLineStage
{
public:
    virtual ~TLineStage() = default;
    // `line` in place; its length is the line's.
    virtual void Apply(std::vector<double> &line) = 0;
    // The same from `in` into `out` (n values each; the same array is
    // allowed), for a line that is not the line drawn (an image's row).
    virtual void ApplyTo(const double *in, double *out, int n) const = 0;
    // The same for an image's row, whose values end as 16-bit codes: a
    // stage may trade digits far below those for speed.
    virtual void ApplyToRow(const double *in, double *out, int n) const { ApplyTo(in, out, n); }
    // The same for the one value `v` of pixel `pixel` (a pixel over time).
    virtual double ValueAt(int pixel, double v) const = 0;
    // What the line is after this stage, `before` being what it was before
    // it; a setting of the stage's, never its data, decides it.
    virtual TLineQuantity Quantity(const TLineQuantity &before) const { return before; }
    // Pixels the last Apply left without value (NaN).
    virtual int Gaps() const { return 0; }
    // The dark subtracted before this stage, empty while none is: on every
    // change of the dark or of its subtraction, and as the stage is added.
    virtual void SetDark(const std::vector<double> &) {}
    // Lines of `pixels` from now on (the line's way's Reset); returns
    // whether something held for another length was dropped.
    virtual bool Reset(int) { return false; }
};

// What a redraw's Make did.
struct TLineMade {
    bool newLine = false;  // a raw line came since the last Make
    bool remade = false;   // a setting changed: the line drawn was made anew without a new line
};

class TLinePipeline
{
public:
    // A line of `pixels` zeros, drawn as such; the mean starts at it, and the
    // dark, which belongs to another line, is dropped.
    void Reset(int pixels);
    // Each raw line: counts[0..n-1] as the newest (n is cut to the line's
    // length; the other pixels keep theirs), into the mean while averaging.
    void Take(const uint16_t *counts, int n);
    // Lines taken since construction.
    quint64 Received() const { return FReceived; }
    // At a redraw: the line drawn made anew when a line came or a setting
    // changed since the last time.
    TLineMade Make();

    // As of the last Make.
    const std::vector<uint16_t> &Newest() const { return FNewest; }
    const std::vector<double> &Drawn() const { return FDrawn; }
    // The decimals the line drawn is written with: 0 for whole counts; for
    // a mean of N lines (or less a dark that was one) those that write 1/N
    // exactly, at most MAX_DECIMALS (a ten-thousandth of a count is far
    // below any noise, and a mean over fewer lines than N, as it starts,
    // may not end at all).
    int Decimals() const;
    static constexpr int MAX_DECIMALS = 4;
    // Every value of the line drawn is a whole count: neither a mean nor
    // less a dark that was one.
    bool WholeCounts() const { return Decimals() == 0; }
    // What the line drawn is, from the settings as they stand now (counts,
    // a mean, less a dark, and what each stage makes of it): what every
    // reader of Drawn() takes its name, unit, range and decimals from.
    const TLineQuantity &Quantity() const { return FQuantity; }
    // Pixels of the line drawn without value (NaN), as of the last Make.
    int Gaps() const { return FGaps; }
    // The line as it comes now before the dark's subtraction (the mean
    // while averaging), in counts: made anew first if a setting changed.
    const std::vector<double> &BeforeDark();
    // One raw line of n counts made as the line drawn is but for the mean:
    // less the dark while it is subtracted, then through the stages, into
    // out[0..n-1], to the digits a 16-bit code keeps (ApplyToRow). For the
    // image's rows; costs two passes and a stage's.
    void MakeRow(const uint16_t *counts, double *out, int n) const;
    // The same to the last digit (ApplyTo), for a line shown and copied
    // beside the line drawn (a held trace).
    void MakeLine(const uint16_t *counts, double *out, int n) const;
    // The same for one count of pixel `pixel`.
    double PixelValue(int pixel, double count) const;

    // The running mean of the last `lines` (1..TLineAverage::MAX_LINES; 1
    // draws each line). From 1 it starts at the newest line; between two
    // others it is rebuilt from the lines already held.
    void SetAveraging(int lines);
    int Averaging() const { return FAverage.Lines(); }

    // The dark: the line drawn now before any subtraction (the mean while
    // averaging); it replaces the one held.
    void TakeDark();
    bool HasDark() const { return FDark.Has(); }
    // Only while a dark is held; returns whether it changed.
    bool SetDarkSubtracted(bool on);
    bool DarkSubtracted() const { return FDark.Subtracted(); }
    // Drops the dark, and ends subtraction with it.
    void ClearDark();
    // The dark held (empty for none), whether subtracted or not.
    const std::vector<double> &Dark() const { return FDark.Line(); }

    // `stage` (not owned) acts on the line drawn from the next Make on.
    void AddStage(TLineStage *stage);
    // A stage's setting changed: the next Make makes the line anew.
    void Invalidate() { Stale(); }

private:
    void MakeDrawn();
    void DarkToStages();
    // The line drawn is to be made anew, and perhaps is another quantity.
    void Stale();
    TLineQuantity Describe() const;
    // Counts into out, less the dark while it is subtracted.
    void LessDark(const uint16_t *counts, double *out, int n) const;

    std::vector<uint16_t> FCurrent;  // the newest raw line, as it came
    std::vector<uint16_t> FNewest;   // FCurrent at the last Make
    std::vector<double> FBeforeDark;  // the raw line or the mean: the line drawn before the dark's subtraction
    std::vector<double> FDrawn;
    int FGaps = 0;
    quint64 FReceived = 0;
    quint64 FMadeAt = 0;  // FReceived at the last Make of a new line
    bool FStale = true;   // the line drawn is to be made anew, new line or not
    TLineQuantity FQuantity = TLineQuantity::Counts(0, false);  // Describe() as of the last setting
    TLineAverage FAverage;
    TDarkReference FDark;
    int FDarkLines = 1;  // the mean's lines the dark held was taken with
    std::vector<TLineStage *> FStages;
};
