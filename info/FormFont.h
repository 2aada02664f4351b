// The font both windows' forms were laid out in.
#pragma once

#include <QFont>
#include <QString>

// Tahoma at 11 pixels where it exists; elsewhere a plain sans serif of the
// same size (Liberation Sans has Arial's metrics, which match closely).
inline QFont formFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(11);
    return font;
}
