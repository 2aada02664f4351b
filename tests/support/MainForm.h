// The main window's controls, found by their object names as the form
// gives them: tests and benchmarks reach the window as its user does.
#pragma once

#include "main/chart/LineChart.h"
#include "main/image/LineScanImage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

// Looks up a window's controls by object name and hands them out as typed pointers, so that a test
// can click, type and read without access to the window's own members. Each accessor passes its
// name and type to find(), which searches the window afresh on every call and ends the program
// when nothing matches. The wrapper holds only a reference to the window and must not outlive it.
// The widgets stay the window's: callers use the pointers but do not delete them.
class TMainForm
{
public:
    explicit TMainForm(const QWidget &window) : FWindow(window) {}

    QFrame *Panel1() const { return find<QFrame>("Panel1"); }
    QPushButton *btn_enum() const { return find<QPushButton>("btn_enum"); }
    QComboBox *cb_devices() const { return find<QComboBox>("cb_devices"); }
    QPushButton *btn_opendevice() const { return find<QPushButton>("btn_opendevice"); }
    QPushButton *btn_start() const { return find<QPushButton>("btn_start"); }
    QPushButton *btn_info() const { return find<QPushButton>("btn_info"); }
    QFrame *Panel2() const { return find<QFrame>("Panel2"); }
    QLabel *Label1() const { return find<QLabel>("Label1"); }
    QComboBox *cb_mode() const { return find<QComboBox>("cb_mode"); }
    QLabel *Label2() const { return find<QLabel>("Label2"); }
    QLineEdit *ed_exptime() const { return find<QLineEdit>("ed_exptime"); }
    QPushButton *btn_exptime() const { return find<QPushButton>("btn_exptime"); }
    QLabel *Label3() const { return find<QLabel>("Label3"); }
    QLabel *lb_gain() const { return find<QLabel>("lb_gain"); }
    QSlider *tb_gain() const { return find<QSlider>("tb_gain"); }
    QLabel *Label5() const { return find<QLabel>("Label5"); }
    QLabel *lb_offset() const { return find<QLabel>("lb_offset"); }
    QSlider *tb_offset() const { return find<QSlider>("tb_offset"); }
    QLabel *Label4() const { return find<QLabel>("Label4"); }
    QComboBox *cb_fullscale() const { return find<QComboBox>("cb_fullscale"); }
    QCheckBox *chk_image() const { return find<QCheckBox>("chk_image"); }
    TLineChart *Chart1() const { return find<TLineChart>("Chart1"); }
    QFrame *Panel3() const { return find<QFrame>("Panel3"); }
    QCheckBox *chk_freeze() const { return find<QCheckBox>("chk_freeze"); }
    QComboBox *cb_imagelines() const { return find<QComboBox>("cb_imagelines"); }
    QComboBox *cb_imagecombine() const { return find<QComboBox>("cb_imagecombine"); }
    QComboBox *cb_imagecolours() const { return find<QComboBox>("cb_imagecolours"); }
    QCheckBox *chk_autolevels() const { return find<QCheckBox>("chk_autolevels"); }
    QLineEdit *ed_levellow() const { return find<QLineEdit>("ed_levellow"); }
    QLineEdit *ed_levelhigh() const { return find<QLineEdit>("ed_levelhigh"); }
    QCheckBox *chk_saturated() const { return find<QCheckBox>("chk_saturated"); }
    TLineScanImage *Image1() const { return find<TLineScanImage>("Image1"); }
    QStatusBar *StatusBar1() const { return find<QStatusBar>("StatusBar1"); }

private:
    // The type is part of the match: a control that bears the name but is not a T counts as
    // absent. An accessor's type must therefore change along with the kind of widget in the form.
    template <class T>
    T *find(const char *name) const
    {
        T *child = FWindow.findChild<T *>(QLatin1String(name));
        // Ending here puts the missing name on stderr; a null pointer passed on would fail later,
        // in the caller, without telling which control was meant.
        if (!child) {
            std::fprintf(stderr, "the main window has no control %s\n", name);
            std::abort();
        }
        return child;
    }

    const QWidget &FWindow;
};

// Usable as a temporary, as in form(window).btn_start(): the wrapper is gone at the end of the
// expression, but the widget pointer stays good as long as the window keeps that control.
inline TMainForm form(const QWidget &window) { return TMainForm(window); }

// What a user's pick of the entry already current gives the window.
inline void activateCurrent(QComboBox *list) { emit list->activated(list->currentIndex()); }
// What a slider moved to where it stands gives the window.
inline void moveToCurrent(QSlider *slider) { emit slider->valueChanged(slider->value()); }
