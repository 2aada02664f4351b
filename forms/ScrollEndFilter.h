// Runs `handler` once more when a drag, a click on the groove or a key press
// on a slider ends: the toolkit reports the end of a scroll as one more
// notification, with the position perhaps unchanged. Owned by the slider.
// UI thread.
#pragma once

#include <QObject>

#include <functional>

class QSlider;

class TScrollEndFilter : public QObject
{
public:
    TScrollEndFilter(QSlider *slider, std::function<void()> handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> FHandler;
};
