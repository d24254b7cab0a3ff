/*
 * A fixed-size about dialog whose widgets are laid out once in the constructor. The product title,
 * version and website link come from the global object and are written in showEvent at each
 * showing, so they follow that object even when it is set after construction. Clicking the link
 * opens the website through the interface services.
 */
#include "AboutWindow.h"

#include "GlobalObject.h"
#include "InterfaceServices.h"
#include "Skin.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int labelWidth = 300;
} // namespace

TfrmAbout::TfrmAbout(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(324, 172);

    imgIcon = new QLabel(this);
    imgIcon->setObjectName(QStringLiteral("imgIcon"));
    imgIcon->setPixmap(Skin()
                           .Picture(QStringLiteral("app_icon.png"))
                           .scaled(48, 48, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    imgIcon->setGeometry(12, 12, 48, 48);

    lblAppNameVer = new QLabel(this);
    lblAppNameVer->setObjectName(QStringLiteral("lblAppNameVer"));
    // The title starts at x 70, right of the 48-pixel icon, and its width of 242 ends it at 312,
    // where the notices also end.
    lblAppNameVer->setGeometry(70, 14, labelWidth - 58, 40);
    lblAppNameVer->setWordWrap(true);
    QFont titleFont = lblAppNameVer->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(12);
    lblAppNameVer->setFont(titleFont);

    lblNotice1 =
        new QLabel(QStringLiteral("Converts the titles of your own DVDs into video and audio files."), this);
    lblNotice1->setObjectName(QStringLiteral("lblNotice1"));
    lblNotice1->setWordWrap(true);
    lblNotice1->setGeometry(12, 66, labelWidth, 32);

    lblNotice2 = new QLabel(QStringLiteral("Built on the FFmpeg libraries, loaded at run time."), this);
    lblNotice2->setObjectName(QStringLiteral("lblNotice2"));
    lblNotice2->setWordWrap(true);
    lblNotice2->setGeometry(12, 98, labelWidth, 18);

    lblLink = new QLabel(this);
    lblLink->setObjectName(QStringLiteral("lblLink"));
    lblLink->setGeometry(12, 122, 200, 18);
    lblLink->setCursor(Qt::PointingHandCursor);
    lblLink->setTextFormat(Qt::RichText);
    lblLink->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The label follows no link itself; activation only emits linkActivated, and lblLinkClick
    // opens the URL.
    connect(lblLink, &QLabel::linkActivated, this, &TfrmAbout::lblLinkClick);

    btn1 = new QPushButton(QStringLiteral("&Ok"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->setGeometry(230, 134, 82, 28);
    btn1->setDefault(true);
    connect(btn1, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmAbout::showEvent(QShowEvent* event) {
    const QString website = GlobalObject ? QString::fromStdString(GlobalObject->WebsiteUrl()) : QString();
    // The same escaped address fills both the href and the visible text, since arg replaces every
    // %1. Without a global object both are empty.
    lblLink->setText(
        QStringLiteral("<a href=\"%1\" style=\"color:#9cc8ff; text-decoration:underline;\">%1</a>")
            .arg(website.toHtmlEscaped()));
    // Without a global object the title label keeps its previous text.
    if (GlobalObject)
        lblAppNameVer->setText(
            QString::fromStdString(GlobalObject->ProductTitle() + GlobalObject->VersionText()));
    setWindowTitle(QStringLiteral("About"));
    // The base handler runs after the labels are filled, so the first painted frame already shows
    // them.
    QDialog::showEvent(event);
}

void TfrmAbout::lblLinkClick() {
    if (GlobalObject) OpenOrTell(GlobalObject->WebsiteUrl());
}
