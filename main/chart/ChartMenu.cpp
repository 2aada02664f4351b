/*
 * Builds the chart's context menu from actions that also belong to the owner widget, so that one
 * action serves both its key and its menu entry. The constructor creates and arranges them, Popup
 * shows the menu without waiting for a choice, and Sync writes the owner's state into the check
 * marks. Sync goes through setChecked, which emits toggled but not triggered, so an owner that
 * listens to triggered is not called back by its own update.
 */
#include "ChartMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QWidget>

namespace {

QAction *newAction(QWidget *owner, const QString &name, const QString &text, const QKeySequence &key,
                   bool checkable = false)
{
    auto *action = new QAction(text, owner);
    action->setObjectName(name);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    action->setShortcutVisibleInContextMenu(true);
    action->setCheckable(checkable);
    // Being the parent is not enough for the key: the action has to be added to the widget for
    // that widget's focus, or a child's, to decide whether the shortcut works.
    owner->addAction(action);
    return action;
}

}  // namespace

TChartMenu::TChartMenu(QWidget *owner, const std::array<int, AVERAGING_ENTRIES> &lines)
    : FLines(lines), FMenu(new QMenu(owner)), FAveraging(new QActionGroup(owner))
{
    FMenu->setObjectName(QStringLiteral("chartMenu"));
    FResetZoom = newAction(owner, QStringLiteral("resetZoom"), tr("Reset zoom"), QKeySequence(Qt::Key_Home));
    FFitCounts = newAction(owner, QStringLiteral("fitCounts"), tr("Fit counts to line"), QKeySequence(Qt::Key_F));
    FCopyLine = newAction(owner, QStringLiteral("copyLine"), tr("Copy line"), QKeySequence::Copy);
    FStatistics = newAction(owner, QStringLiteral("statistics"), tr("Statistics"), QKeySequence(Qt::Key_S), true);
    FTakeDark = newAction(owner, QStringLiteral("takeDark"), tr("Take dark"), QKeySequence(Qt::Key_D));
    FSubtractDark = newAction(owner, QStringLiteral("subtractDark"), tr("Subtract dark"),
                              QKeySequence(Qt::SHIFT | Qt::Key_D), true);

    FMenu->addActions({FResetZoom, FFitCounts, FCopyLine});
    FMenu->addSeparator();
    FMenu->addAction(FStatistics);
    QMenu *linesMenu = FMenu->addMenu(tr("Averaging"));
    for (int i = 0; i < AVERAGING_ENTRIES; ++i) {
        const QString text = FLines[i] == 1 ? tr("1 line") : tr("%1 lines").arg(FLines[i]);
        // The key follows the position, Ctrl+1 for i = 0 up to Ctrl+5 for i = 4, while the object
        // name carries the number of lines. The numbers must therefore differ for the names to be
        // unique.
        FAveragingEntries[i] = newAction(owner, QStringLiteral("averaging%1").arg(FLines[i]), text,
                                 QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), true);
        FAveraging->addAction(FAveragingEntries[i]);
        linesMenu->addAction(FAveragingEntries[i]);
    }
    FMenu->addSeparator();
    FMenu->addActions({FTakeDark, FSubtractDark});
}

void TChartMenu::Popup(const QPoint &globalPos) { FMenu->popup(globalPos); }

void TChartMenu::Sync(bool statisticsShown, int averagingLines, bool hasDark, bool darkSubtracted)
{
    FStatistics->setChecked(statisticsShown);
    for (int i = 0; i < AVERAGING_ENTRIES; ++i)
        FAveragingEntries[i]->setChecked(FLines[i] == averagingLines);
    // A disabled action ignores its key too, so Shift+D does nothing without a dark.
    FSubtractDark->setEnabled(hasDark);
    FSubtractDark->setChecked(darkSubtracted);
}

QAction *TChartMenu::AddCheckBox(QMenu *menu, QAbstractButton *box, const QString &text)
{
    QAction *action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(box->isChecked());
    // A click flips the entry's own mark first, then clicks the box, whose toggled signal brings
    // the mark to the box's state. This cannot loop, as setChecked does not emit triggered.
    QObject::connect(action, &QAction::triggered, box, &QAbstractButton::click);
    QObject::connect(box, &QAbstractButton::toggled, action, &QAction::setChecked);
    // Greyed while the box cannot be clicked: hidden with its panel, or disabled.
    QObject::connect(menu, &QMenu::aboutToShow, action,
                     [action, box] { action->setEnabled(box->isEnabled() && box->isVisibleTo(box->window())); });
    return action;
}
