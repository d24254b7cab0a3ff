#include "DirectoryChooser.h"

#include "InterfaceServices.h"
#include "Platform.h"

#include <QApplication>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>

#include <array>
#include <sys/vfs.h>

namespace {
constexpr long isoFileSystem = 0x9660;
constexpr long udfFileSystem = 0x15013346;
constexpr std::array<const char*, 4> systemFolders = {"/proc", "/sys", "/dev", "/run"};
} // namespace

bool IsOnOpticalDisc(const std::string& folder) {
    struct statfs info {};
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

    model_ = new QFileSystemModel(this);
    model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Hidden);
    model_->setRootPath(QStringLiteral("/"));

    stview_selectdir = new QTreeView(this);
    stview_selectdir->setObjectName(QStringLiteral("stview_selectdir"));
    stview_selectdir->setGeometry(6, 32, 280, 238);
    stview_selectdir->setModel(model_);
    stview_selectdir->setHeaderHidden(true);
    for (int column = 1; column < model_->columnCount(); ++column)
        stview_selectdir->hideColumn(column);
    stview_selectdir->setRootIndex(QModelIndex());
    stview_selectdir->header()->setStretchLastSection(true);

    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(112, 296, 82, 28);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(202, 296, 82, 28);

    connect(btnOk, &QPushButton::clicked, this, &TfmDirectory::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfmDirectory::btnCancelClick);
    connect(stview_selectdir->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfmDirectory::ApplySelectionRule);
}

std::string TfmDirectory::Execute() {
    exec();
    return result_;
}

std::string TfmDirectory::SelectedPath() const {
    const QModelIndex current = stview_selectdir->currentIndex();
    if (!current.isValid()) return {};
    return model_->filePath(current).toStdString();
}

void TfmDirectory::SelectPath(const std::string& path) {
    const QModelIndex index = model_->index(QString::fromStdString(path));
    if (index.isValid()) {
        stview_selectdir->setCurrentIndex(index);
        stview_selectdir->scrollTo(index);
    }
    ApplySelectionRule();
}

void TfmDirectory::ApplySelectionRule() {
    const std::string path = SelectedPath();
    bool selectable = !path.empty();
    for (const char* folder : systemFolders)
        if (path == folder) selectable = false;
    btnOk->setEnabled(selectable);
}

void TfmDirectory::showEvent(QShowEvent* event) {
    result_.clear();
    SelectPath(HomeFolder());
    QDialog::showEvent(event);
}

void TfmDirectory::btnOkClick() {
    result_ = SelectedPath();
    if (result_.empty()) return;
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
