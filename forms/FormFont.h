// The fonts both windows' forms were laid out in, and a row of controls
// fitted to the text of whatever font it got. Every window's folder may use
// forms/; forms/ uses only camera/'s constants and Qt Widgets. UI thread.
#pragma once

#include "camera/CameraCodes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOption>
#include <QWidget>
#include <QtGlobal>

#include <algorithm>

// The family the forms' fixed geometry was drawn for: Tahoma on Windows;
// elsewhere Liberation Sans (Debian's fonts-liberation2, a dependency of the
// package), which has Arial's metrics, close to Tahoma's. It is asked for
// by its own name: fontconfig's aliases ("Arial", "sans-serif") lead to
// whatever another package prefers, Nimbus Sans or DejaVu Sans, whose
// wider letters the forms were not laid out for.
inline QString formFamily()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Tahoma");
#else
    return QStringLiteral("Liberation Sans");
#endif
}

#ifdef Q_OS_WIN
// Windows' own fallback for a missing face can be a serif or a fixed one;
// Arial, or Liberation Sans where Wine stands in for Windows, keeps the
// metrics the forms were drawn for.
inline QStringList formFallbacks() { return {QStringLiteral("Arial"), QStringLiteral("Liberation Sans")}; }
#endif

// Qt falls back to some other face when the family is missing; that is said
// once, with what to install, rather than left to clipped labels.
inline QFont checkedFont(const QString &family, int pixelSize)
{
    QFont font(family);
#ifdef Q_OS_WIN
    font.setFamilies(QStringList{family} + formFallbacks());
#endif
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    const QString got = QFontInfo(font).family();
    if (got.compare(family, Qt::CaseInsensitive) != 0) {
        static bool said = false;
        if (!said) {
#ifdef Q_OS_WIN
            qWarning("linecam: the font %s is missing; the windows use %s, and some texts may not fit",
                     qUtf8Printable(family), qUtf8Printable(got));
#else
            qWarning("linecam: the font %s is missing (Debian package fonts-liberation2); the windows use %s, "
                     "and some texts may not fit",
                     qUtf8Printable(family), qUtf8Printable(got));
#endif
            said = true;
        }
    }
    return font;
}

// 11 pixels, the size of the forms' text.
inline QFont formFont() { return checkedFont(formFamily(), 11); }

// The Info window's bold title, 16 pixels: MS Sans Serif on Windows (which
// maps it to Microsoft Sans Serif where the old face is gone); where both
// are missing (Wine, some Windows installs) the forms' sans serif chain, not
// the serif face the system would pick. Elsewhere the forms' own family.
inline QFont formTitleFont()
{
#ifdef Q_OS_WIN
    QFont font;
    font.setFamilies(QStringList{QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), formFamily()} +
                     formFallbacks());
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(16);
#else
    QFont font = checkedFont(formFamily(), 16);
#endif
    font.setBold(true);
    return font;
}

// How many pixels a control of a form's row lacks to show its longest
// text whole at its width, in the font it has; 0 when it fits. A level field
// is measured for the widest count (MAX_COUNT in the user's locale, with its
// group separator).
inline int textShortfall(QWidget *w)
{
    const QFontMetrics fm = w->fontMetrics();
    QStyle *style = w->style();
    if (auto *box = qobject_cast<QCheckBox *>(w)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        const QRect room = style->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        return std::max(0, fm.size(Qt::TextShowMnemonic, box->text()).width() - room.width());
    }
    if (auto *list = qobject_cast<QComboBox *>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(list);
        const QRect room = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, fm.horizontalAdvance(list->itemText(i)));
        constexpr int kLabelInset = 2;  // the label is drawn a pixel inside the field on each side
        return std::max(0, widest + kLabelInset - room.width());
    }
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QMargins m = edit->textMargins();
        const int room = style->subElementRect(QStyle::SE_LineEditContents, &option, edit).width() - m.left() - m.right();
        constexpr int kInnerMargins = 2 * 2 + 1;  // QLineEdit's own margins and the cursor
        return std::max(0, fm.horizontalAdvance(QLocale().toString(UnitCameraDefs::MAX_COUNT)) + kInnerMargins - room);
    }
    return 0;
}

// The row's controls in the form's order and with its gaps, each as wide as
// the form made it, or wider by what its text lacks: the form was drawn for
// one font, and another one's wider letters must not cut a word. Returns
// how much wider the row has grown.
inline int fitRowToText(QWidget *row)
{
    QList<QWidget *> controls = row->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    std::sort(controls.begin(), controls.end(), [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
    int formRight = 0, right = 0;
    for (QWidget *w : controls) {
        const int gap = w->x() - formRight;
        formRight = w->x() + w->width();
        w->setGeometry(right + gap, w->y(), w->width() + textShortfall(w), w->height());
        right = w->x() + w->width();
    }
    return right - formRight;
}
