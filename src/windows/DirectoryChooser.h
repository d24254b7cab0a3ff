// The directory chooser "Browse": a folder tree from "/" with the home folder preselected. The system
// folders /proc, /sys, /dev and /run cannot be chosen, and neither can a folder on an optical disc.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

// True when the folder lies on an iso9660 or udf file system.
bool IsOnOpticalDisc(const std::string& folder);

class TfmDirectory : public QDialog {
    Q_OBJECT
  public:
    explicit TfmDirectory(QWidget* parent = nullptr);

    // The chosen folder; empty after Cancel and after a refused choice.
    const std::string& Result() const { return result_; }
    // Shows the chooser modally and returns its result.
    std::string Execute();

    // The selected folder of the tree, empty when none.
    std::string SelectedPath() const;
    void SelectPath(const std::string& path);

    // The optical-disc test, replaceable by tests.
    std::function<bool(const std::string&)> OnOpticalDisc = IsOnOpticalDisc;

    QLabel* lblPrompt;
    QTreeView* stview_selectdir;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    void btnOkClick();
    void btnCancelClick();
    // Enables "Ok" unless the selected folder is one of the system folders.
    void ApplySelectionRule();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QFileSystemModel* model_;
    std::string result_;
};
