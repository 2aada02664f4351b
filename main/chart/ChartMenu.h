// The chart's context menu. Its entries are the tools', each with its key:
// the keys work while the chart (or a child of it) has the keyboard focus,
// so they never take a key from another control. A tool that adds an entry
// keeps its checked and enabled state, so that a key and a click on the
// menu agree. Entries go into sections, which the menu lays out in this
// order once the tools are in: the view, then what is shown of the line
// (analysis, averaging), then the dark, with a line between the groups.
// UI thread.
#pragma once

#include <QCoreApplication>
#include <QKeySequence>

#include <array>
#include <vector>

class QAbstractButton;
class QAction;
class QMenu;
class QPoint;
class QWidget;

class TChartMenu
{
    Q_DECLARE_TR_FUNCTIONS(TChartMenu)

public:
    enum TSection { View, Analysis, Averaging, Dark, SECTIONS };

    // The entries are `owner`'s, and so is the menu.
    explicit TChartMenu(QWidget *owner);

    // A new entry at the end of `section` (or of `submenu` when given),
    // named `name` for those who look for it.
    QAction *AddEntry(TSection section, const QString &name, const QString &text, const QKeySequence &key,
                      bool checkable = false, QMenu *submenu = nullptr);
    // A submenu at the end of `section`, for AddEntry.
    QMenu *AddSubmenu(TSection section, const QString &title);
    // Once, after the tools' entries: puts the sections into the menu.
    // What is added to Menu() later comes after them.
    void Build();

    QMenu *Menu() const { return FMenu; }
    void Popup(const QPoint &globalPos);

    // An entry of `menu` that stands for the check box `box`: checked as
    // the box is, and a click on it is a click on the box. `text` may show
    // the box's own key after a tab; the entry takes no key of its own, so
    // that the key has one owner. It is greyed while the box is hidden or
    // disabled, looked at as the menu opens.
    static QAction *AddCheckBox(QMenu *menu, QAbstractButton *box, const QString &text);

private:
    QWidget *FOwner;
    QMenu *FMenu;
    std::array<std::vector<QAction *>, SECTIONS> FSections;
};
