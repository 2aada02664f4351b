// The start button's run state as the camera sees it: what a click on the
// button sends (the fake driver records it). The caption alone cannot tell:
// a refused start keeps its caption, and a camera may report a state other
// than 0 or 1.
#pragma once

#include "FakeDriver.h"
#include "tests/support/MainForm.h"

#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <string>

// Clicks the start button with the driver taking it and returns the state
// sent; -1 when nothing was sent. The click itself changes the run state.
inline int sentByStartClick(TfmMain &window)
{
    FakeDriver &f = fakeDriver();
    f.setResult("ls_setstate", 0);
    const int before = f.count("ls_setstate");
    QTest::mouseClick(form(window).btn_start(), Qt::LeftButton);
    if (f.count("ls_setstate") != before + 1)
        return -1;
    int sent = -1;
    for (const FakeCall &c : f.calls())
        if (c.op == "ls_setstate" && !c.args.empty())
            sent = static_cast<int>(c.args.front());
    return sent;
}
