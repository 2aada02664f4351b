/*
 * Gathers actions into ordered sections and fills one QMenu from them. An action goes through
 * Place into its section, unless AddEntry puts it into a submenu. Until Build nothing is laid out;
 * after it, each Place makes Lay fill the menu again from FSections, so a late entry lands at the
 * end of its section, not of the menu.
 */
#include "main/chart/ChartMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QWidget>

TChartMenu::TChartMenu(QWidget *owner) : FOwner(owner), FMenu(new QMenu(owner)), FSections(SECTIONS)
{
    FMenu->setObjectName(QStringLiteral("chartMenu"));
    // A group begins with the analysis and with the dark.
    FSections[Analysis].lineBefore = true;
    FSections[Dark].lineBefore = true;
}

QAction *TChartMenu::AddEntry(TSection section, const QString &name, const QString &text, const QKeySequence &key,
                              bool checkable, QMenu *submenu)
{
    auto *action = new QAction(text, FOwner);
    action->setObjectName(name);
    action->setShortcut(key);
    // The key works only while a widget holding the action, or a child of it, has the focus; hence
    // the addAction calls on the owner and the section's alsoKeys.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setShortcutVisibleInContextMenu(true);
    action->setCheckable(checkable);
    FOwner->addAction(action);
    for (QWidget *view : FSections[section].alsoKeys)
        view->addAction(action);
    if (submenu)
        submenu->addAction(action);
    else
        Place(section, action);
    return action;
}

QMenu *TChartMenu::AddSubmenu(TSection section, const QString &title)
{
    auto *submenu = new QMenu(title, FMenu);
    // The submenu owns its menuAction, so the clear() in Lay does not delete it.
    Place(section, submenu->menuAction());
    return submenu;
}

TChartMenu::TSection TChartMenu::AddSection(std::vector<QWidget *> alsoKeys)
{
    FSections.push_back({{}, true, std::move(alsoKeys)});
    // The index is the section's number: the first call finds four groups and returns 4, the value
    // of SECTIONS.
    return static_cast<TSection>(FSections.size() - 1);
}

QAction *TChartMenu::AddCheckBox(TSection section, QAbstractButton *box, const QString &text)
{
    auto *action = new QAction(text, FOwner);
    // A caption "&Grid" gives Alt+G; QMenu shows what follows the tab in its shortcut column. A
    // caption without a mnemonic changes neither text nor tooltip.
    const QString key = QKeySequence::mnemonic(box->text()).toString(QKeySequence::NativeText);
    if (!key.isEmpty()) {
        action->setText(text + QLatin1Char('\t') + key);
        box->setToolTip(box->toolTip() + QStringLiteral(" (") + key + QLatin1Char(')'));
    }
    action->setCheckable(true);
    action->setChecked(box->isChecked());
    // setChecked() does not emit triggered, so the two connections cannot loop.
    QObject::connect(action, &QAction::triggered, box, &QAbstractButton::click);
    QObject::connect(box, &QAbstractButton::toggled, action, &QAction::setChecked);
    // Greyed while the box cannot be clicked: hidden with its panel, or disabled.
    QObject::connect(FMenu, &QMenu::aboutToShow, action,
                     [action, box] { action->setEnabled(box->isEnabled() && box->isVisibleTo(box->window())); });
    Place(section, action);
    return action;
}

void TChartMenu::Place(TSection section, QAction *action)
{
    FSections[section].entries.push_back(action);
    if (FBuilt)
        Lay();
}

void TChartMenu::Build()
{
    FBuilt = true;
    Lay();
}

// The menu anew from the sections: clear() drops only the separators, which
// are the menu's own; the entries are the owner's.
void TChartMenu::Lay()
{
    FMenu->clear();
    // Stays false until a group has entries, so the menu never opens with a line.
    bool any = false;
    for (const TGroup &group : FSections) {
        if (group.entries.empty())
            continue;
        if (any && group.lineBefore)
            FMenu->addSeparator();
        for (QAction *action : group.entries)
            FMenu->addAction(action);
        any = true;
    }
}

void TChartMenu::Popup(const QPoint &globalPos) { FMenu->popup(globalPos); }

