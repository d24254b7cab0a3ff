// The directory chooser "Browse": a folder tree from "/" that opens at the caller's folder, an editable
// path (Return takes it), and a button for a new folder. The system folders /proc, /sys, /dev and /run cannot
// be chosen, and neither can a folder on an optical disc.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// True when the folder lies on an iso9660 or udf file system.
bool IsOnOpticalDisc(const std::string& folder);

// A typed folder as it is taken: trimmed, a leading "~" for the home folder, made clean.
QString CleanTypedPath(const QString& typed);

class TfmDirectory : public QDialog {
    Q_OBJECT
  public:
    explicit TfmDirectory(QWidget* parent = nullptr);

    // The chosen folder; empty after Cancel and after a refused choice.
    const std::string& Result() const { return result_; }
    // Shows the chooser modally at startFolder (the home folder when it is empty or missing) and returns
    // its result.
    std::string Execute(const std::string& startFolder = {});
    // The folder the next showing starts at.
    void SetStartFolder(const std::string& folder) { startFolder_ = folder; }

    // The selected folder of the tree, empty when none.
    std::string SelectedPath() const;
    void SelectPath(const std::string& path);

    // The optical-disc test, replaceable by tests.
    std::function<bool(const std::string&)> OnOpticalDisc = IsOnOpticalDisc;

    QLabel* lblPrompt;
    QLineEdit* edtPath;
    QTreeView* stview_selectdir;
    QPushButton* btnNewFolder;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void btnOkClick();
    void btnCancelClick();
    // Makes "New Folder" (or "New Folder 2", ...) in the selected folder and lets the user name it.
    void btnNewFolderClick();
    // Enables "Ok" unless the path is empty or one of the system folders.
    void ApplySelectionRule();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void scrollToCurrent();

    QFileSystemModel* model_;
    std::string result_;
    std::string startFolder_;
};
