/*
 * Builds one tool button from a look: object name, text, geometry, the style sheet's "skinRole",
 * focus rule, hint and the skin picture at its own size.
 */
#include "SkinButton.h"

#include "Skin.h"

#include <QToolButton>

QToolButton* MakeSkinButton(QWidget* parent, const TSkinButtonLook& look) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(look.Name));
    button->setText(QString::fromLatin1(look.Caption));
    button->setGeometry(look.Geometry);
    button->setProperty("skinRole", QString::fromLatin1(look.Role));
    // Title-bar pictures and emblems stay out of the keyboard's way; every other button takes the focus
    // from the Tab key.
    const QString role = QString::fromLatin1(look.Role);
    const bool decoration = role.startsWith(QStringLiteral("title")) || role == QStringLiteral("emblem");
    button->setFocusPolicy(decoration ? Qt::NoFocus : Qt::TabFocus);
    if (look.Hint) button->setToolTip(QString::fromLatin1(look.Hint));
    if (look.Picture) {
        const QPixmap picture = Skin().Picture(QString::fromLatin1(look.Picture));
        button->setIcon(QIcon(picture));
        // The icon size is the picture's, so it is shown unscaled.
        button->setIconSize(picture.size());
    }
    // A picture with a non-empty caption puts the text under the picture, a picture alone shows
    // only the picture, and no picture shows only the text; Caption is read here only when Picture
    // is set.
    button->setToolButtonStyle(look.Picture && *look.Caption ? Qt::ToolButtonTextUnderIcon
                               : look.Picture                ? Qt::ToolButtonIconOnly
                                                             : Qt::ToolButtonTextOnly);
    return button;
}
