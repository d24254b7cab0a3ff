/*
 * Fills the program-wide interface services with Qt implementations. Messages and yes/no questions
 * become modal message boxes over the active window, a choice becomes a box with the caller's
 * buttons, and folders or addresses are opened by the desktop's default handler.
 * InstallQtInterfaceServices must run before any service is called, as main does right after the
 * application is made.
 */
#include "QtInterfaceServices.h"

#include "InterfaceServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace {

// Information and Warning get their own icons; mkError and any other value fall through to
// Critical.
QMessageBox::Icon iconOf(TMessageKind kind) {
    switch (kind) {
    case mkInformation:
        return QMessageBox::Information;
    case mkWarning:
        return QMessageBox::Warning;
    case mkError:
        break;
    }
    return QMessageBox::Critical;
}

QUrl urlOf(const std::string& folderOrAddress) {
    const QString text = QString::fromStdString(folderOrAddress);
    // An absolute path becomes a file URL, so a folder name is never read as a web address;
    // anything else is left to Qt's reading of user input.
    if (QDir::isAbsolutePath(text)) return QUrl::fromLocalFile(text);
    return QUrl::fromUserInput(text);
}

} // namespace

void InstallQtInterfaceServices() {
    TInterfaceServices& services = InterfaceServices();
    services.ShowMessage = [](const std::string& caption, const std::string& text, TMessageKind kind) {
        QMessageBox box(iconOf(kind), QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    };
    services.AskYesNo = [](const std::string& caption, const std::string& text) {
        QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), QString::fromStdString(text),
                        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        // Closing the box without choosing Yes counts as No.
        return box.exec() == QMessageBox::Yes;
    };
    services.AskChoice = [](const std::string& caption, const std::string& text,
                            const std::vector<std::string>& buttons) {
        QMessageBox box(QMessageBox::Information, QString::fromStdString(caption),
                        QString::fromStdString(text), QMessageBox::NoButton, QApplication::activeWindow());
        std::vector<QAbstractButton*> added;
        for (const std::string& button : buttons) {
            added.push_back(box.addButton(QString::fromStdString(button), QMessageBox::AcceptRole));
            // The box sizes its buttons before the skin's padding applies: each gets the room it needs.
            added.back()->ensurePolished();
            added.back()->setMinimumWidth(added.back()->sizeHint().width());
        }
        if (!added.empty()) {
            // The last button is both the default and the escape button, so Enter and Escape each
            // choose it.
            box.setDefaultButton(qobject_cast<QPushButton*>(added.back()));
            box.setEscapeButton(added.back());
        }
        box.exec();
        // The result is the clicked button's index in the order given, or -1 when the clicked
        // button is none of them, as with an empty list.
        const auto chosen = std::find(added.begin(), added.end(), box.clickedButton());
        return chosen == added.end() ? -1 : static_cast<int>(chosen - added.begin());
    };
    services.OpenFolderOrAddress = [](const std::string& folderOrAddress) {
        // Returns whether the desktop handler accepted the URL.
        return QDesktopServices::openUrl(urlOf(folderOrAddress));
    };
}
