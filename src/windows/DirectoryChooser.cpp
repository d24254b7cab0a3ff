/*
 * A modal output-folder picker. A tree of all folders from the root mirrors its current item into
 * a path edit that can also be typed into, and the Ok button is enabled by ApplySelectionRule on
 * the cleaned typed path. Execute sets the start folder and runs the dialog; showEvent selects
 * that folder, or the home folder, and Ok leaves the chosen path in result_, which stays empty on
 * cancel. Ok can create a missing folder after asking and refuses a folder on an optical disc. New
 * Folder makes a uniquely named folder and opens it for renaming in place.
 */
#include "DirectoryChooser.h"

#include "InterfaceServices.h"
#include "Platform.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <array>
#include <sys/vfs.h>

namespace {
// statfs type numbers of the ISO 9660 and UDF file systems, compared with f_type below.
constexpr long isoFileSystem = 0x9660;
constexpr long udfFileSystem = 0x15013346;
// Only these exact folders are refused; folders inside them stay selectable.
constexpr std::array<const char*, 4> systemFolders = {"/proc", "/sys", "/dev", "/run"};
const QString newFolderName = QStringLiteral("New Folder");

} // namespace

// Trims, expands a leading "~" to the home folder, then collapses duplicate slashes, "." and ".."
// and a trailing slash: " ~/Videos//out/ " becomes the home folder plus "/Videos/out". Empty input
// stays empty.
QString CleanTypedPath(const QString& typed) {
    QString path = typed.trimmed();
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        path = QString::fromStdString(HomeFolder()) + path.mid(1);
    return path.isEmpty() ? path : QDir::cleanPath(path);
}

bool IsOnOpticalDisc(const std::string& folder) {
    struct statfs info {};
    // A path statfs cannot query, such as one that does not exist, counts as not on a disc.
    if (statfs(folder.c_str(), &info) != 0) return false;
    return info.f_type == isoFileSystem || info.f_type == udfFileSystem;
}

TfmDirectory::TfmDirectory(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fmDirectory"));
    setWindowTitle(QStringLiteral("Browse"));
    setFixedSize(292, 338);

    lblPrompt = new QLabel(QStringLiteral("Please select an output directory:"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setGeometry(6, 8, 280, 18);

    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    edtPath->setGeometry(6, 30, 280, 22);

    model_ = new QFileSystemModel(this);
    // Folders only, hidden ones included.
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setReadOnly(false); // a new folder is named in place
    model_->setRootPath(QStringLiteral("/"));

    stview_selectdir = new QTreeView(this);
    stview_selectdir->setObjectName(QStringLiteral("stview_selectdir"));
    stview_selectdir->setGeometry(6, 58, 280, 226);
    stview_selectdir->setModel(model_);
    stview_selectdir->setHeaderHidden(true);
    stview_selectdir->setEditTriggers(QAbstractItemView::EditKeyPressed);
    // Only the name column stays; the size, type and date columns are hidden.
    for (int column = 1; column < model_->columnCount(); ++column)
        stview_selectdir->hideColumn(column);
    stview_selectdir->setRootIndex(QModelIndex());
    stview_selectdir->header()->setStretchLastSection(true);

    btnNewFolder = new QPushButton(QStringLiteral("&New Folder"), this);
    btnNewFolder->setObjectName(QStringLiteral("btnNewFolder"));
    btnNewFolder->setGeometry(6, 296, 100, 28);
    btnNewFolder->setAutoDefault(false);
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(112, 296, 82, 28);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(202, 296, 82, 28);
    btnCancel->setAutoDefault(false);

    connect(btnOk, &QPushButton::clicked, this, &TfmDirectory::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfmDirectory::btnCancelClick);
    connect(btnNewFolder, &QPushButton::clicked, this, &TfmDirectory::btnNewFolderClick);
    // Moving through the tree rewrites the edit and re-applies the rule.
    connect(stview_selectdir->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        edtPath->setText(QString::fromStdString(SelectedPath()));
        ApplySelectionRule();
    });
    // textEdited fires only for the user's typing, not for setText, so code that sets the text
    // applies the rule itself.
    connect(edtPath, &QLineEdit::textEdited, this, &TfmDirectory::ApplySelectionRule);
    connect(model_, &QFileSystemModel::fileRenamed, this,
            [this](const QString& folder, const QString&, const QString& name) {
                // After an in-place rename the renamed folder becomes current and its path fills
                // the edit.
                SelectPath((folder + '/' + name).toStdString());
            });
    // Folders load in the background: the chosen one is scrolled to again once its parents are there.
    connect(model_, &QFileSystemModel::directoryLoaded, this, [this] {
        if (isVisible()) scrollToCurrent();
    });
}

std::string TfmDirectory::Execute(const std::string& startFolder) {
    startFolder_ = startFolder;
    // exec blocks until Ok or Cancel; closing the window any other way leaves result_ as showEvent
    // cleared it.
    exec();
    return result_;
}

std::string TfmDirectory::SelectedPath() const {
    const QModelIndex current = stview_selectdir->currentIndex();
    if (!current.isValid()) return {};
    return model_->filePath(current).toStdString();
}

void TfmDirectory::SelectPath(const std::string& path) {
    // A path the model does not know gives an invalid index; then only the edit gets the path.
    const QModelIndex index = model_->index(QString::fromStdString(path));
    if (index.isValid()) {
        stview_selectdir->setCurrentIndex(index);
        scrollToCurrent();
    }
    edtPath->setText(QString::fromStdString(path));
    ApplySelectionRule();
}

void TfmDirectory::scrollToCurrent() {
    const QModelIndex current = stview_selectdir->currentIndex();
    if (current.isValid()) stview_selectdir->scrollTo(current, QAbstractItemView::PositionAtCenter);
}

void TfmDirectory::ApplySelectionRule() {
    const QString path = CleanTypedPath(edtPath->text());
    bool selectable = !path.isEmpty();
    for (const char* folder : systemFolders)
        if (path == QLatin1String(folder)) selectable = false;
    btnOk->setEnabled(selectable);
}

void TfmDirectory::showEvent(QShowEvent* event) {
    // Cleared at each showing, so a dialog closed without Ok returns an empty string.
    result_.clear();
    const bool startExists = !startFolder_.empty() && QFileInfo(QString::fromStdString(startFolder_)).isDir();
    SelectPath(startExists ? QDir::cleanPath(QString::fromStdString(startFolder_)).toStdString()
                           : HomeFolder());
    QDialog::showEvent(event);
}

void TfmDirectory::btnOkClick() {
    const QString path = CleanTypedPath(edtPath->text());
    // Checked again because Enter triggers the default Ok button.
    if (!btnOk->isEnabled() || path.isEmpty()) return;
    if (!QFileInfo(path).isDir()) {
        if (!AskYesNo(windowTitle().toStdString(),
                      "The folder " + path.toStdString() + " does not exist. Do you want to create it?"))
            return;
        // mkpath also creates every missing parent folder.
        if (!QDir().mkpath(path)) {
            ShowMessage("Warning", "Cannot create the folder " + path.toStdString() + ".");
            return;
        }
    }
    result_ = path.toStdString();
    // The chosen path is dropped again and the dialog stays open when the folder is on an optical
    // disc.
    if (OnOpticalDisc(result_)) {
        result_.clear();
        ShowMessage(QApplication::applicationDisplayName().toStdString(),
                    "Output folder cannot be located in CD-ROM.Please select another folder.", mkInformation);
        return;
    }
    accept();
}

void TfmDirectory::btnCancelClick() {
    result_.clear();
    reject();
}

void TfmDirectory::btnNewFolderClick() {
    const QModelIndex parent = stview_selectdir->currentIndex();
    const QString folder = parent.isValid() ? model_->filePath(parent) : QString::fromStdString(HomeFolder());
    QString name = newFolderName;
    // The first free name wins: "New Folder", then "New Folder 2", "New Folder 3" and so on.
    for (int n = 2; QFileInfo::exists(folder + '/' + name); ++n)
        name = newFolderName + QStringLiteral(" %1").arg(n);
    // Made through the model, so the new folder appears in the tree and its index can be edited at
    // once.
    const QModelIndex made = model_->mkdir(model_->index(folder), name);
    if (!made.isValid()) {
        ShowMessage("Warning", "Cannot create a folder in " + folder.toStdString() + ".");
        return;
    }
    stview_selectdir->setCurrentIndex(made);
    scrollToCurrent();
    // Renaming in place ends in fileRenamed, which selects the folder under its new name.
    stview_selectdir->edit(made);
}
