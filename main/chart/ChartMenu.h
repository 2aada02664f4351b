// The chart's context menu and its actions, each with its key: the keys
// work while the chart (or a child of it) has the keyboard focus, so they
// never take a key from another control. The owner connects the actions'
// `triggered` to what they do and reports its state back through Sync, so
// that a key and a click on the menu agree. UI thread.
#pragma once

#include <QCoreApplication>

#include <array>

class QAbstractButton;
class QAction;
class QActionGroup;
class QMenu;
class QPoint;
class QWidget;

class TChartMenu
{
    Q_DECLARE_TR_FUNCTIONS(TChartMenu)

public:
    static constexpr int AVERAGING_ENTRIES = 5;

    // The actions are `owner`'s, and so is the menu; `lines` are those of
    // the Averaging entries, in order.
    TChartMenu(QWidget *owner, const std::array<int, AVERAGING_ENTRIES> &lines);

    QAction *FResetZoom;
    QAction *FFitCounts;
    QAction *FCopyLine;
    QAction *FStatistics;  // checkable
    std::array<QAction *, AVERAGING_ENTRIES> FAveragingEntries;  // exclusive, checkable
    QAction *FTakeDark;
    QAction *FSubtractDark;  // checkable; enabled only with a dark

    QMenu *Menu() const { return FMenu; }
    void Popup(const QPoint &globalPos);
    void Sync(bool statisticsShown, int averagingLines, bool hasDark, bool darkSubtracted);

    // An entry of `menu` that stands for the check box `box`: checked as
    // the box is, and a click on it is a click on the box. `text` may show
    // the box's own key after a tab; the entry takes no key of its own, so
    // that the key has one owner. It is greyed while the box is hidden or
    // disabled, looked at as the menu opens.
    static QAction *AddCheckBox(QMenu *menu, QAbstractButton *box, const QString &text);

private:
    std::array<int, AVERAGING_ENTRIES> FLines;
    QMenu *FMenu;
    QActionGroup *FAveraging;  // makes FAveragingEntries exclusive
};
