// The main window: a fixed 914 x 566 skinned window with the source list, the format picker, the output
// folder row, the preview panel, the menus and the command buttons.
#pragma once

#include "GlobalObject.h"
#include "Platform.h"
#include "SourceList.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class TFormatPicker;
class TPreviewPanel;
class TfmDirectory;
class TBatchController;
class TfrmAbout;
class TfrmPreference;
class TfrmSettings;
class TfrmTrim;

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    static constexpr int ClientWidth = 914;
    static constexpr int ClientHeight = 566;

    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The imported disc's path; sources are opened as "opendvd:" + DriveRoot.
    const std::string& DriveRoot() const { return driveRoot_; }
    void SetDriveRoot(const std::string& root) { driveRoot_ = root; }

    // Replaceable choosers (tests answer them without a modal window). Empty result: nothing chosen.
    std::function<std::string()> ChooseOutputFolder; // Browse: the directory chooser
    std::function<std::string()> ChooseDiscPath;     // "Add DVD Folder or ISO..."
    // The optical drives "Add DVD Driver" offers (replaceable by tests).
    std::function<std::vector<TOpticalDrive>()> ListDrives;

    // The batch of Start: the conversion component, the rows of its jobs and the progress window.
    TBatchController& Batch() const { return *batch_; }
    // The output settings dialog, created on first use.
    TfrmSettings& SettingsDialog();
    // The preferences dialog, created on first use.
    TfrmPreference& PreferenceDialog();
    // The trim dialog, created on first use.
    TfrmTrim& TrimDialog();

    // Title bar
    QLabel* lbl_appname;
    QToolButton* btnSmall;
    QToolButton* btnClose;
    // Menu buttons and their menus
    QToolButton* menubtnFile;
    QToolButton* menubtnEdit;
    QToolButton* menubtnPreference;
    QToolButton* menubtnHelp;
    QToolButton* menubtnWebsite;
    QMenu* pmFile;
    QMenu* pmEdit;
    QMenu* pmHelp;
    QMenu* pmDVD;
    QMenu* mnuAddDVDDriver;
    QAction* mnuAdd;
    QAction* mnuClear;
    QAction* mnuStart;
    QAction* mnuSettings;
    QAction* mnuExit;
    QAction* mnuCrop;
    QAction* mnuTrim;
    QAction* mnuWaterMark;
    QAction* mnuRemove;
    QAction* mnuHelp;
    QAction* mnuAbout;
    QAction* mnuSampleDVD;
    QAction* mnuAddDVDFolder;
    QAction* actPreference;   // shortcut only
    QAction* actOutputFormat; // shortcut only: opens the format picker
    // Picture buttons
    QToolButton* btnAddDVD;
    QToolButton* btnClear;
    QToolButton* btnSettings;
    QToolButton* btnEdit;
    QToolButton* btnStart;
    QToolButton* btnExit;
    QToolButton* btnStartBelow;
    QToolButton* btnRemove; // hidden
    QToolButton* btnStop;   // hidden batch buttons
    QToolButton* btnPause;
    QToolButton* btnResume;
    // Audio, subtitle and chapter row
    QComboBox* cmbAudioLanguage;
    QComboBox* cmbSubtitle;
    QLineEdit* edtFrom;
    QLineEdit* edtTo;
    QToolButton* btnUp;
    QToolButton* btnDown;
    QToolButton* btnUp1;
    QToolButton* btnDown1;
    // Source list: the rows, and their view
    TSourceRows Rows;
    TSourceList* lvFiles;
    // Output format and folder rows
    QLineEdit* edt1;
    QToolButton* imgbtn1;
    QToolButton* btnOptions;
    QLineEdit* edDirectory;
    QToolButton* btnBrows;
    QToolButton* btnOpen;
    TFormatPicker* FormatPicker;
    // Preview panel
    TPreviewPanel* PreviewPanel;
    QPlainTextEdit* mmoLog; // hidden log

    // Commands
    void btnBrowsClick();
    // The Output Directory field was left: a typed folder is checked (and made on request) and stored.
    void edDirectoryExit();
    void btnOpenClick();
    // Asks first when a row carries a trim, a crop, marks or picture adjustments.
    void btnClearClick();
    // Removes the selected row.
    void btnRemoveClick();
    void btnExitClick();
    void btnStartClick();
    void btnSettingsClick();
    void btnOptionsClick();
    void menubtnPreferenceClick();
    void menubtnWebsiteClick();
    void mnuHelpClick();
    void mnuAboutClick();
    void mnuCropClick();
    void mnuTrimClick();
    void mnuWaterMarkClick();
    // Source list
    void lvFilesSelectItem();
    void lvFilesClick();
    void cmbAudioLanguageChange(int index);
    // A stream of the selected row ticked or unticked in the audio or subtitle list.
    void trackTicked(bool subtitle, int index, bool ticked);
    void cmbSubtitleChange(int index);
    void btnUpClick();
    void btnDownClick();
    void btnUp1Click();
    void btnDown1Click();
    // DVD import of the disc at root (a device, a disc folder or an ISO image).
    void SubMOpenDriverClick(const std::string& root);
    void mnuAddDVDFolderClick();
    // Imports the disc a path names (a disc folder, its VIDEO_TS folder or VIDEO_TS.IFO, an ISO image or
    // a device), as a drop on the window or a path given at start does.
    void OpenDiscPath(const std::string& path);
    // The program's arguments (the program first): the first path or file: address among them is
    // imported.
    void OpenArguments(const QStringList& arguments);
    // Stops the preview before another part takes over the source.
    void StopPreview();
    // Refills "Add DVD Driver" with the optical drives, the sample disc and the folder entry.
    void BuildDvdMenu();
    // The directory chooser, created on first use and shared by every caller.
    TfmDirectory* fmDirectory();
    // Whether a menu button's menu is open (its flag).
    bool MenuOpen(QToolButton* button) const;

  protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void FormCreate();
    void FormShow();
    // A damaged profile file in the settings folder is reported and, when the user agrees, replaced by
    // the installed one.
    void checkProfileFile();
    bool FormCloseQuery();
    void createControls();
    void createMenus();
    void connectCommands();
    void popupMenu(QToolButton* button, QMenu* menu);
    // Hover looks follow the mouse again after a menu or dialog held it.
    void refreshHover();
    void updateEditMenu();
    // Empties the list (the Clear command once it may, and the import of another disc).
    void clearList();
    void setChapterRange(int from, int to, bool setFrom, bool setTo);
    TlvFilesRecord* selectedRecord() const;
    // The output format chosen in the settings.
    int formatCode() const;

    std::unique_ptr<TGlobalObject> globalObject_;
    std::string driveRoot_;
    bool shown_ = false;
    bool checkingDirectory_ = false;
    std::map<QToolButton*, bool> menuOpen_;
    TfrmAbout* about_ = nullptr;
    TBatchController* batch_ = nullptr;
    TfrmSettings* settings_ = nullptr;
    TfrmPreference* preference_ = nullptr;
    TfrmTrim* trim_ = nullptr;
    TfmDirectory* directory_ = nullptr;
};
