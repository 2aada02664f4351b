// Keeps a widget at its distance from the right edge of its parent, as a
// control anchored to the top right does. Owned by the widget. UI thread.
#pragma once

#include <QObject>

class QWidget;

class TRightAnchor : public QObject
{
public:
    // `gap`: from the widget's right edge to its parent's (px).
    TRightAnchor(QWidget *widget, int gap);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *FWidget;
    int FGap;
};
