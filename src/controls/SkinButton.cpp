#include "SkinButton.h"

#include "Skin.h"

#include <QToolButton>

QToolButton* MakeSkinButton(QWidget* parent, const TSkinButtonLook& look) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(look.Name));
    button->setText(QString::fromLatin1(look.Caption));
    button->setGeometry(look.Geometry);
    button->setProperty("skinRole", QString::fromLatin1(look.Role));
    button->setFocusPolicy(Qt::NoFocus);
    if (look.Hint) button->setToolTip(QString::fromLatin1(look.Hint));
    if (look.Picture) {
        const QPixmap picture = Skin().Picture(QString::fromLatin1(look.Picture));
        button->setIcon(QIcon(picture));
        button->setIconSize(picture.size());
    }
    button->setToolButtonStyle(look.Picture && *look.Caption ? Qt::ToolButtonTextUnderIcon
                               : look.Picture                ? Qt::ToolButtonIconOnly
                                                             : Qt::ToolButtonTextOnly);
    return button;
}
