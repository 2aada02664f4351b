#include "main/chart/line/ChartRatio.h"

#include "main/chart/ChartMenu.h"

#include <QAction>
#include <QActionGroup>
#include <QLocale>
#include <QMenu>

void TChartRatio::Attach(TChartHost &host, TChartMenu &menu)
{
    host.Line().AddStage(&FRatio);
    FPace.Attach(host);
    QAction *take = menu.AddEntry(TChartMenu::Dark, QStringLiteral("takeReference"),
                                  QCoreApplication::translate("TChartMenu", "Take reference"), QKeySequence(Qt::Key_R));
    QObject::connect(take, &QAction::triggered, take, [this, &host] { Take(host); });
    QMenu *submenu = menu.AddSubmenu(TChartMenu::Dark, QCoreApplication::translate("TChartMenu", "Show as"));
    auto *group = new QActionGroup(submenu);
    const struct {
        TQuantityKind kind;
        const char *name;
        QString text;
        QKeySequence key;
    } entries[] = {
        {TQuantityKind::Counts, "showCounts", QCoreApplication::translate("TChartMenu", "Counts"), QKeySequence(Qt::Key_C)},
        {TQuantityKind::FlatField, "showFlatField", QCoreApplication::translate("TChartMenu", "Flat field"),
         QKeySequence(Qt::SHIFT | Qt::Key_F)},
        {TQuantityKind::Transmittance, "showTransmittance", QCoreApplication::translate("TChartMenu", "Transmittance"),
         QKeySequence(Qt::Key_T)},
        {TQuantityKind::Absorbance, "showAbsorbance", QCoreApplication::translate("TChartMenu", "Absorbance"),
         QKeySequence(Qt::Key_A)}};
    for (const auto &e : entries) {
        QAction *entry = menu.AddEntry(TChartMenu::Dark, QString::fromLatin1(e.name), e.text, e.key, true, submenu);
        group->addAction(entry);
        FKinds[static_cast<size_t>(e.kind)] = entry;
        QObject::connect(entry, &QAction::triggered, entry, [this, &host, kind = e.kind] { SetKind(host, kind); });
    }
    Sync();
}

void TChartRatio::Take(TChartHost &host)
{
    // Of the line's own length: never refused.
    FRatio.SetReference(host.Line().BeforeDark());
    Changed(host);
}

void TChartRatio::SetKind(TChartHost &host, TQuantityKind kind)
{
    FRatio.SetKind(kind);
    Changed(host);
}

// Held traces and the kept one go at the line made anew, as for a new dark.
void TChartRatio::Changed(TChartHost &host)
{
    host.Line().Invalidate();
    host.FollowQuantity();
    Sync();
    host.Redraw();
}

void TChartRatio::Restart(TChartHost &host)
{
    if (!FRatio.HasReference())
        return;
    FRatio.ClearReference();
    Changed(host);
}

// A line of another length dropped the reference. The gaps of a noisy
// line change with every line: counted a few times a second, so that the
// corner's picture is not drawn anew at every redraw.
void TChartRatio::Prepare(TChartHost &host, const TLineMade &made)
{
    if (made.remade)
        Sync();
    if (FPace.Shown() != FRatio.Active())
        FPace.SetShown(FRatio.Active());
    if (FPace.TakeDue(host, made))
        FGaps = host.Line().Gaps();
}

void TChartRatio::Sync()
{
    for (size_t i = 0; i < FKinds.size(); ++i) {
        FKinds[i]->setEnabled(i == 0 || FRatio.HasReference());
        FKinds[i]->setChecked(static_cast<size_t>(FRatio.Kind()) == i);
    }
}

QString TChartRatio::Text(TQuantityKind kind, int gaps)
{
    QString text;
    switch (kind) {
    case TQuantityKind::FlatField:
        text = tr("flat field");
        break;
    case TQuantityKind::Transmittance:
        text = tr("transmittance (%)");
        break;
    case TQuantityKind::Absorbance:
        text = tr("absorbance");
        break;
    case TQuantityKind::Counts:
        break;
    }
    if (gaps > 0) {
        const QString lacking =
            gaps == 1 ? tr("1 pixel without value") : tr("%1 pixels without value").arg(QLocale().toString(gaps));
        text = text.isEmpty() ? lacking : text + QLatin1Char('\n') + lacking;
    }
    return text;
}

void TChartRatio::CornerLines(const TChartHost &, TCornerLines &lines) const
{
    lines.append({Text(FRatio.Kind(), FRatio.Active() ? FGaps : 0)});
    // All zeros, say, or a dark as bright: every pixel of a ratio lacks a value.
    if (FRatio.HasReference() && FRatio.Usable() == 0)
        lines.append({tr("no pixel of the reference above the dark"), true});
}
