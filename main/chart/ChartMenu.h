// The chart's context menu. Its entries are the tools', each with its key:
// the keys work while the chart (or a child of it) has the keyboard focus,
// so they never take a key from another control. A tool that adds an entry
// keeps its checked and enabled state, so that a key and a click on the
// menu agree. Entries go into sections, which the menu lays out in this
// order once the tools are in: the view, then what is shown of the line
// (analysis, averaging), then the dark, then the sections added later (the
// image's), with a line between the groups. UI thread.
#pragma once

#include <QCoreApplication>
#include <QKeySequence>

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
    // The tools' sections; AddSection makes more, numbered on from SECTIONS.
    enum TSection : int { View, Analysis, Averaging, Dark, SECTIONS };

    // The entries are `owner`'s, and so is the menu.
    explicit TChartMenu(QWidget *owner);

    // A new entry at the end of `section` (or of `submenu` when given),
    // named `name` for those who look for it.
    QAction *AddEntry(TSection section, const QString &name, const QString &text, const QKeySequence &key,
                      bool checkable = false, QMenu *submenu = nullptr);
    // A submenu at the end of `section`, for AddEntry.
    QMenu *AddSubmenu(TSection section, const QString &title);
    // A group of its own after the sections there, a line before it. Views
    // that open this menu too are in `alsoKeys`: its entries' keys work
    // while one of them has the focus, as on the owner.
    TSection AddSection(std::vector<QWidget *> alsoKeys = {});
    // An entry `text` in `section` that stands for the check box `box`:
    // checked as the box is, and a click on it is a click on the box. The
    // box's own key, its caption's mnemonic, is shown after the text and at
    // the end of the box's tooltip; the entry takes no key of its own, so
    // that the key has one owner. It is greyed while the box is hidden or
    // disabled, looked at as the menu opens.
    QAction *AddCheckBox(TSection section, QAbstractButton *box, const QString &text);
    // Once, after the tools' entries: puts the sections into the menu. An
    // entry or section added later goes in at its place at once.
    void Build();

    QMenu *Menu() const { return FMenu; }
    void Popup(const QPoint &globalPos);

private:
    struct TGroup {
        std::vector<QAction *> entries;
        bool lineBefore = false;  // a group begins here
        std::vector<QWidget *> alsoKeys;
    };
    void Place(TSection section, QAction *action);
    void Lay();

    QWidget *FOwner;
    QMenu *FMenu;
    std::vector<TGroup> FSections;
    bool FBuilt = false;
};
