#include "main/chart/ChartMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QMenu>
#include <QWidget>

TChartMenu::TChartMenu(QWidget *owner) : FOwner(owner), FMenu(new QMenu(owner))
{
    FMenu->setObjectName(QStringLiteral("chartMenu"));
}

QAction *TChartMenu::AddEntry(TSection section, const QString &name, const QString &text, const QKeySequence &key,
                              bool checkable, QMenu *submenu)
{
    auto *action = new QAction(text, FOwner);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setShortcutVisibleInContextMenu(true);
    action->setCheckable(checkable);
    FOwner->addAction(action);
    if (submenu)
        submenu->addAction(action);
    else
        FSections[section].push_back(action);
    return action;
}

QMenu *TChartMenu::AddSubmenu(TSection section, const QString &title)
{
    auto *submenu = new QMenu(title, FMenu);
    FSections[section].push_back(submenu->menuAction());
    return submenu;
}

void TChartMenu::Build()
{
    bool any = false;
    for (int s = 0; s < SECTIONS; ++s) {
        if (FSections[s].empty())
            continue;
        // A group begins with the analysis and with the dark.
        if (any && (s == Analysis || s == Dark))
            FMenu->addSeparator();
        for (QAction *action : FSections[s])
            FMenu->addAction(action);
        any = true;
    }
}

void TChartMenu::Popup(const QPoint &globalPos) { FMenu->popup(globalPos); }

QAction *TChartMenu::AddCheckBox(QMenu *menu, QAbstractButton *box, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(box->isChecked());
    QObject::connect(action, &QAction::triggered, box, &QAbstractButton::click);
    QObject::connect(box, &QAbstractButton::toggled, action, &QAction::setChecked);
    // Greyed while the box cannot be clicked: hidden with its panel, or disabled.
    QObject::connect(menu, &QMenu::aboutToShow, action,
                     [action, box] { action->setEnabled(box->isEnabled() && box->isVisibleTo(box->window())); });
    return action;
}
