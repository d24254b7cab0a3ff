/*
 * Lists the system's public, non-symbol Latin font families by plain name, sorted
 * case-insensitively with duplicates removed, and selects one by name.
 */
#include "FontBox.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>

TFontBox::TFontBox(QWidget* parent) : QComboBox(parent) {
    addItems(Families());
}

QString TFontBox::PlainFamily(const QString& family) {
    // A bracket counts only after some text and with ']' closing the name, so "Arial [Monotype]"
    // gives "Arial".
    const qsizetype bracket = family.indexOf(QStringLiteral(" ["));
    return (bracket > 0 && family.endsWith(QLatin1Char(']')) ? family.left(bracket) : family).trimmed();
}

QStringList TFontBox::Families() {
    QStringList families;
    // Symbol fonts claim Latin too, but draw no letters.
    for (const QString& family : QFontDatabase::families(QFontDatabase::Latin))
        if (!QFontDatabase::isPrivateFamily(family) &&
            !QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol))
            families << PlainFamily(family);
    families.sort(Qt::CaseInsensitive);
    families.removeDuplicates();
    return families;
}

void TFontBox::SetFamily(const QString& family) {
    int index = findText(PlainFamily(family));
    // Falls back to the family the system matches; if neither is listed, the current choice stays.
    if (index < 0) index = findText(PlainFamily(QFontInfo(QFont(family)).family()));
    if (index >= 0) setCurrentIndex(index);
}
