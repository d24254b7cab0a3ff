/*
 * Builds and runs the program's frameless, fixed-size main window: skin buttons, labels, shortcuts
 * and hints come from the tables below, and menus pop up from buttons. The constructor must run
 * createControls, createMenus, connectCommands and FormCreate in that order, and FormShow runs
 * once on the first show. The source list's selected row (Rows) drives the audio and subtitle
 * combos, the chapter edits and the preview panel, and each command writes its changes back into
 * that row's record. A disc import goes through TDvdImport, which replaces the rows and
 * driveRoot_. Every command handler is wrapped with Guarded, so a thrown exception becomes a
 * message instead of ending the program.
 */
#include "MainWindow.h"

#include "AboutWindow.h"
#include "BatchController.h"
#include "CropWindow.h"
#include "DirectoryChooser.h"
#include "DvdImport.h"
#include "ElidingComboBox.h"
#include "ErrorReport.h"
#include "FFmpegLoader.h"
#include "FormatCatalogue.h"
#include "FormatPicker.h"
#include "PreviewPanel.h"
#include "IniFile.h"
#include "InterfaceServices.h"
#include "Platform.h"
#include "PreferenceWindow.h"
#include "Settings.h"
#include "SettingsDialog.h"
#include "Skin.h"
#include "SkinButton.h"
#include "SkinColors.h"
#include "SkinItemDelegate.h"
#include "RowTracks.h"
#include "TrackChooser.h"
#include "TrimWindow.h"
#include "WaterMarkForm.h"
#include "WidgetPlacing.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <charconv>
#include <filesystem>
#include <stdexcept>

namespace {

// The title given to the global object in FormCreate, which also sets it as the window title and
// the application display name used in error captions.
const std::string productTitle = "Quintor DVD to FLV Zizaziror";
// The user guide shipped beside the program; the website is its about page.
constexpr char helpPage[] = "guide/index.html";
// Both pages are joined to the program folder with "/" in FormCreate, so they open as local files.
constexpr char websitePage[] = "guide/about.html";

// Presses above this many pixels from the top start a system move in mousePressEvent, because the
// window has no system title bar.
constexpr int titleBandHeight = 31;

// The integer an edit holds; a conversion error when it holds none.
int editInteger(const QLineEdit* edit) {
    // The untrimmed text is kept only for the message; the trimmed copy is parsed.
    const std::string text = edit->text().toStdString();
    const std::string trimmed = edit->text().trimmed().toStdString();
    int value = 0;
    const char* end = trimmed.data() + trimmed.size();
    // from_chars takes an optional '-' and digits only. " 12 " gives 12, "12a" stops at 'a' so ptr
    // is not end, and "" or a number beyond int range fails. Each failure throws, and Guarded
    // reports the throw to the user.
    auto [ptr, ec] = std::from_chars(trimmed.data(), end, value);
    if (trimmed.empty() || ec != std::errc() || ptr != end)
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    return value;
}

// Each entry pairs a member pointer with an object name, caption, geometry, picture and role, and
// MakeSkinButtons is given the whole table. The four entries with zero geometry (Remove, Stop,
// Pause, Resume) are hidden in createControls.
const TSkinButtonSpec<TfrmMain> buttonSpecs[] = {
    {&TfrmMain::btnSmall, {"btnSmall", "", {839, 5, 24, 24}, "btnSmall.png", "title", "Minimize"}},
    {&TfrmMain::btnClose, {"btnClose", "", {863, 5, 24, 24}, "btnClose.png", "titleClose", "Close"}},
    {&TfrmMain::menubtnFile, {"menubtnFile", "&File", {15, 33, 55, 22}, nullptr, "menu"}},
    {&TfrmMain::menubtnEdit, {"menubtnEdit", "&Edit", {70, 33, 55, 22}, nullptr, "menu"}},
    {&TfrmMain::menubtnPreference, {"menubtnPreference", "&Preference", {125, 33, 68, 22}, nullptr, "menu"}},
    {&TfrmMain::menubtnHelp, {"menubtnHelp", "&Help", {193, 33, 55, 22}, nullptr, "menu"}},
    {&TfrmMain::menubtnWebsite, {"menubtnWebsite", "&Website", {303, 33, 68, 22}, nullptr, "menu"}},
    {&TfrmMain::btnAddDVD, {"btnAddDVD", "Add DVD", {15, 66, 96, 53}, "btnAddDVD.png", "picture"}},
    {&TfrmMain::btnClear, {"btnClear", "Clear", {111, 66, 96, 53}, "btnClear.png", "picture"}},
    {&TfrmMain::btnSettings, {"btnSettings", "Settings", {207, 66, 96, 53}, "btnSettings.png", "picture"}},
    {&TfrmMain::btnEdit, {"btnEdit", "Edit", {303, 66, 96, 53}, "btnEdit.png", "picture"}},
    {&TfrmMain::btnStart, {"btnStart", "Start", {399, 66, 96, 53}, "btnStart.png", "picture"}},
    {&TfrmMain::btnExit, {"btnExit", "Exit", {495, 66, 96, 53}, "btnExit.png", "picture"}},
    {&TfrmMain::btnStartBelow, {"btnStartBelow", "", {658, 478, 125, 73}, "btnStartBelow.png", "emblem"}},
    {&TfrmMain::btnRemove, {"btnRemove", "Remove", {0, 0, 0, 0}, nullptr, "picture"}},
    {&TfrmMain::btnStop, {"btnStop", "Stop", {0, 0, 0, 0}, nullptr, "picture"}},
    {&TfrmMain::btnPause, {"btnPause", "Pause", {0, 0, 0, 0}, nullptr, "picture"}},
    {&TfrmMain::btnResume, {"btnResume", "Resume", {0, 0, 0, 0}, nullptr, "picture"}},
    {&TfrmMain::btnUp, {"btnUp", "", {409, 129, 15, 11}, "arrow_up.png", "spin"}},
    {&TfrmMain::btnDown, {"btnDown", "", {409, 140, 15, 11}, "arrow_down.png", "spin"}},
    {&TfrmMain::btnUp1, {"btnUp1", "", {477, 129, 15, 11}, "arrow_up.png", "spin"}},
    {&TfrmMain::btnDown1, {"btnDown1", "", {477, 140, 15, 11}, "arrow_down.png", "spin"}},
    {&TfrmMain::imgbtn1, {"imgbtn1", "", {419, 487, 18, 18}, "imgbtn1.png", "drop"}},
    {&TfrmMain::btnOptions, {"btnOptions", "Settings", {441, 484, 58, 24}, nullptr, "push"}},
    {&TfrmMain::btnBrows, {"btnBrows", "&Browse", {384, 520, 55, 24}, nullptr, "push"}},
    {&TfrmMain::btnOpen, {"btnOpen", "&Open", {441, 520, 58, 24}, nullptr, "push"}},
};

// Labels are not kept as members; they are known only by the object name set from Name.
struct TLabelSpec {
    const char* Name;
    const char* Caption;
    QRect Geometry;
    Qt::Alignment Alignment;
};

const TLabelSpec labelSpecs[] = {
    {"lblAudio", "Audio:", {15, 129, 36, 21}, Qt::AlignLeft | Qt::AlignVCenter},
    {"lblSubtitle", "Subtitle:", {146, 129, 47, 21}, Qt::AlignRight | Qt::AlignVCenter},
    {"lblChapterFrom", "Rip Chapter from: ", {282, 129, 103, 21}, Qt::AlignRight | Qt::AlignVCenter},
    {"lblChapterTo", "to", {427, 129, 25, 21}, Qt::AlignCenter},
    {"lblOutputFormat", "Output Format:", {7, 485, 97, 22}, Qt::AlignLeft | Qt::AlignVCenter},
    {"lblOutputDirectory", "Output Directory:", {7, 521, 97, 22}, Qt::AlignLeft | Qt::AlignVCenter},
};

// Keyboard shortcuts of the commands (the menu buttons, Browse and Open have mnemonics besides).
const struct TShortcutSpec {
    // Keys may hold several sequences separated by "; ", which QKeySequence::listFromString
    // splits. Start, for example, gets both Ctrl+Return and Ctrl+Enter.
    QAction* TfrmMain::*Action;
    const char* Keys;
} shortcutSpecs[] = {
    {&TfrmMain::mnuAdd, "Ctrl+D"},
    {&TfrmMain::mnuAddDVDFolder, "Ctrl+O"},
    {&TfrmMain::mnuClear, "Ctrl+Shift+Del"},
    {&TfrmMain::mnuStart, "Ctrl+Return; Ctrl+Enter"},
    {&TfrmMain::mnuSettings, "Ctrl+T"},
    {&TfrmMain::mnuExit, "Ctrl+Q"},
    {&TfrmMain::mnuCrop, "Ctrl+Shift+C"},
    {&TfrmMain::mnuTrim, "Ctrl+Shift+T"},
    {&TfrmMain::mnuWaterMark, "Ctrl+Shift+W"},
    {&TfrmMain::mnuRemove, "Del"},
    {&TfrmMain::mnuHelp, "F1"},
    {&TfrmMain::mnuAbout, "Ctrl+F1"},
    {&TfrmMain::actPreference, "Ctrl+,"},
    {&TfrmMain::actOutputFormat, "F4"},
};

// Picture buttons whose hint names the shortcut of their command.
const struct TButtonHint {
    // Button and Action are member pointers read through this at run time, so the table can be
    // built before any window exists.
    QToolButton* TfrmMain::*Button;
    QAction* TfrmMain::*Action;
    const char* Hint;
} buttonHints[] = {
    {&TfrmMain::btnAddDVD, &TfrmMain::mnuAdd, "Add a DVD"},
    {&TfrmMain::btnClear, &TfrmMain::mnuClear, "Clear the list"},
    {&TfrmMain::btnSettings, &TfrmMain::mnuSettings, "Output settings"},
    {&TfrmMain::btnStart, &TfrmMain::mnuStart, "Convert the checked titles"},
    {&TfrmMain::btnExit, &TfrmMain::mnuExit, "Exit"},
};

// What a user set for the row and would lose with it.
bool RowHasEdits(const TlvFilesRecord& record) {
    // A row counts as untouched only with zero times, crops and marks, Brightness and Saturation
    // at 255, and Contrast and Exposure at 0. Any other value makes btnClearClick ask before
    // clearing.
    return record.StartTime > 0 || record.TrimLength > 0 || record.CropTop > 0 || record.CropLeft > 0 ||
           record.CropBottom > 0 || record.CropRight > 0 || !record.Marks.empty() ||
           record.Brightness != 255 || record.Contrast != 0 || record.Saturation != 255 ||
           record.Exposure != 0;
}

// The sample disc installed beside the program, else the one of the build.
QString sampleDiscFolder() {
    // A folder counts only if it holds a VIDEO_TS folder. An empty result hides the Sample DVD
    // entry in BuildDvdMenu.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/sample_dvd");
    if (QFileInfo::exists(beside + QStringLiteral("/VIDEO_TS"))) return beside;
#ifdef QUINTOR_SAMPLE_DVD_DIR
    // The folder is fixed when the program is built, and this check runs only if the build defines
    // it.
    const QString built = QStringLiteral(QUINTOR_SAMPLE_DVD_DIR);
    if (QFileInfo::exists(built + QStringLiteral("/VIDEO_TS"))) return built;
#endif
    return {};
}

// The local path a dropped or given address names; empty for anything else.
QString localPath(const QUrl& url) {
    // Only file URLs give a path, so a web address yields an empty string.
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

// Asks for a disc folder or an ISO image, starting beside the disc opened last; the VIDEO_TS.IFO of a
// folder stands for its disc.
std::string askDiscPath(QWidget* parent) {
    // Starts in the folder of the last opened disc while it still exists, otherwise in the home
    // folder.
    const QString last = QString::fromStdString(
        UserSettings().ReadString(SettingsKey::Section, SettingsKey::LastDisc, std::string()));
    const QString start = !last.isEmpty() && QFileInfo::exists(last) ? QFileInfo(last).absolutePath()
                                                                     : QString::fromStdString(HomeFolder());
    const QString file = QFileDialog::getOpenFileName(
        parent, QStringLiteral("Add DVD Folder or ISO"), start,
        QStringLiteral("DVD image or VIDEO_TS.IFO (*.iso *.ISO *.ifo *.IFO);;All files (*)"));
    // A cancelled dialog returns empty, and the caller then opens nothing.
    if (file.isEmpty()) return {};
    // DiscRootOfChoice turns a picked VIDEO_TS.IFO into the disc root, so the caller can import
    // the result directly.
    return DiscRootOfChoice(file.toStdString());
}

} // namespace

// The window has no system frame, so mousePressEvent provides dragging and btnSmall and btnClose
// provide minimize and close. The three choosers below are function members that callers test
// before calling; an empty one counts as nothing chosen.
TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmMain"));
    setFixedSize(ClientWidth, ClientHeight);
    setAcceptDrops(true);
    ChooseOutputFolder = [this] { return fmDirectory()->Execute(edDirectory->text().toStdString()); };
    ChooseDiscPath = [this] { return askDiscPath(this); };
    ListDrives = [] { return ListOpticalDrives(); };
    // The order matters: createMenus attaches mnuRemove to lvFiles, connectCommands needs both the
    // controls and the menus, and FormCreate uses FormatPicker and PreviewPanel.
    createControls();
    createMenus();
    connectCommands();
    FormCreate();
}

TfrmMain::~TfrmMain() {
    // The view of the rows goes before the rows.
    PreviewPanel->Sources = nullptr;
    // Deleted explicitly so the list goes while Rows, which it shows, still exists.
    delete lvFiles;
    // The global pointer is cleared only if it still names this window's object; FormCloseQuery
    // may already have cleared it and reset the object.
    if (GlobalObject == globalObject_.get()) GlobalObject = nullptr;
}

void TfrmMain::createControls() {
    QFont captionFont = font();
    captionFont.setBold(true);
    captionFont.setPixelSize(13);
    lbl_appname = named(new QLabel(this), "lbl_appname");
    lbl_appname->setFont(captionFont);
    lbl_appname->setGeometry(56, 9, 600, 16);

    MakeSkinButtons(this, this, buttonSpecs);
    for (QToolButton* hidden : {btnRemove, btnStop, btnPause, btnResume})
        hidden->hide();
    // The picture fills the whole large start button.
    btnStartBelow->setIconSize(btnStartBelow->size());
    for (QToolButton* arrow : {btnUp, btnDown, btnUp1, btnDown1}) {
        arrow->setAutoRepeat(true);
        // Holding an arrow steps the chapter every 100 ms through repeated clicks.
        arrow->setAutoRepeatInterval(100);
    }

    for (const TLabelSpec& spec : labelSpecs) {
        auto* label = named(new QLabel(QString::fromLatin1(spec.Caption), this), spec.Name);
        label->setGeometry(spec.Geometry);
        label->setAlignment(spec.Alignment);
    }

    auto makeCombo = [this](const char* name, QRect geometry) {
        // Stream names are longer than the combo is wide: cut there, whole in the hint and the open list.
        auto* combo = named(new TElidingComboBox(this), name);
        combo->setGeometry(geometry);
        combo->setView(new QListView(combo));
        combo->setItemDelegate(new TSkinItemDelegate(combo));
        // Combos start disabled; lvFilesSelectItem enables them once a row is selected.
        combo->setEnabled(false);
        return combo;
    };
    cmbAudioLanguage = makeCombo("cmbAudioLanguage", {52, 129, 92, 21});
    cmbSubtitle = makeCombo("cmbSubtitle", {194, 129, 88, 21});
    // Several streams of a row are ticked in the open lists; the current item is the chosen one.
    (new TTrackChooser(cmbAudioLanguage))->OnTicked = [this](int index, bool ticked) {
        trackTicked(false, index, ticked);
    };
    (new TTrackChooser(cmbSubtitle))->OnTicked = [this](int index, bool ticked) {
        trackTicked(true, index, ticked);
    };

    // All edits start read-only, so the chapter numbers change only through the arrow buttons.
    auto makeEdit = [this](const char* name, QRect geometry, bool chapter) {
        auto* edit = named(new QLineEdit(this), name);
        edit->setGeometry(geometry);
        edit->setReadOnly(true);
        if (chapter) {
            edit->setAlignment(Qt::AlignCenter);
            edit->setProperty("skinRole", QStringLiteral("chapter"));
        }
        return edit;
    };
    edtFrom = makeEdit("edtFrom", {386, 129, 23, 22}, true);
    edtTo = makeEdit("edtTo", {454, 129, 23, 22}, true);
    edt1 = makeEdit("edt1", {104, 485, 334, 22}, false);
    edDirectory = makeEdit("edDirectory", {104, 521, 277, 22}, false);
    // editingFinished fires on Return and when focus leaves, and edDirectoryExit then checks the
    // folder.
    edDirectory->setReadOnly(false); // typed folders are checked when the field is left
    // edt1 spans x 104 to 438 and imgbtn1 sits at x 419 to 437. The 20-pixel right margin keeps
    // text from running under the button, and raise puts the button, created earlier, above the
    // edit.
    edt1->setTextMargins(0, 0, 20, 0);
    imgbtn1->raise();

    lvFiles = new TSourceList(Rows, this);
    lvFiles->setGeometry(20, 160, 479, 301);

    FormatPicker = new TFormatPicker(pkMainWindow, edt1, imgbtn1);
    // The selected row's ticked tracks are those of the format chosen.
    connect(FormatPicker, &TFormatPicker::FormatChosen, this, [this] { lvFilesClick(); });

    PreviewPanel = new TPreviewPanel(this);

    mmoLog = named(new QPlainTextEdit(this), "mmoLog");
    mmoLog->setReadOnly(true);
    mmoLog->hide();

    PreviewPanel->Sources = lvFiles;
    // The callback reads driveRoot_ on each call, so the panel sees the root of any later import.
    PreviewPanel->DriveRoot = [this] { return driveRoot_; };
    PreviewPanel->OpenDiscMenu = [this] { popupMenu(btnAddDVD, pmDVD); };
    PreviewPanel->AddToLog = [this](const std::string& text) {
        mmoLog->appendPlainText(QString::fromStdString(text));
    };

    // Tab follows the layout: the menu and command rows, the left column from top to bottom, then the
    // preview panel.
    QWidget* const tabOrder[] = {menubtnFile, menubtnEdit,    menubtnPreference,
                                 menubtnHelp, menubtnWebsite, btnAddDVD,
                                 btnClear,    btnSettings,    btnEdit,
                                 btnStart,    btnExit,        cmbAudioLanguage,
                                 cmbSubtitle, edtFrom,        btnUp,
                                 btnDown,     edtTo,          btnUp1,
                                 btnDown1,    lvFiles,        imgbtn1,
                                 btnOptions,  edDirectory,    btnBrows,
                                 btnOpen,     PreviewPanel};
    // Each control is chained to the one before it, so the list runs from index 1.
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TfrmMain::createMenus() {
    auto makeMenu = [this](const char* name) {
        auto* menu = named(new QMenu(this), name);
        // A press that closes the menu by clicking its own button is not replayed to that button,
        // so popupMenu does not reopen it at once.
        menu->setAttribute(Qt::WA_NoMouseReplay);
        return menu;
    };
    auto addAction = [](QMenu* menu, const char* name, const char* caption) {
        // '&' marks a mnemonic, and "&&" in a caption shows a literal ampersand.
        QAction* action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    pmFile = makeMenu("pmFile");
    mnuAdd = addAction(pmFile, "mnuAdd", "&Add");
    mnuClear = addAction(pmFile, "mnuClear", "&Clear");
    mnuStart = addAction(pmFile, "mnuStart", "&Start");
    pmFile->addSeparator();
    mnuSettings = addAction(pmFile, "mnuSettings", "Se&ttings");
    mnuExit = addAction(pmFile, "mnuExit", "&Exit");

    pmEdit = makeMenu("pmEdit");
    mnuCrop = addAction(pmEdit, "mnuCrop", "&Crop");
    mnuTrim = addAction(pmEdit, "mnuTrim", "&Trim");
    mnuWaterMark = addAction(pmEdit, "mnuWaterMark", "&Video Effect && Water Mark");
    pmEdit->addSeparator();
    mnuRemove = addAction(pmEdit, "mnuRemove", "&Remove");

    pmHelp = makeMenu("pmHelp");
    mnuHelp = addAction(pmHelp, "mnuHelp", "&Help");
    pmHelp->addSeparator();
    mnuAbout = addAction(pmHelp, "mnuAbout", "&About");

    pmDVD = makeMenu("pmDVD");
    // Filled with one entry per drive by BuildDvdMenu, which can run again to refresh it.
    mnuAddDVDDriver = named(pmDVD->addMenu(QStringLiteral("Add DVD Driver")), "mnuAddDVDDriver");
    mnuAddDVDDriver->menuAction()->setObjectName(QStringLiteral("mnuAddDVDDriverEntry"));
    // These actions belong to the window only. BuildDvdMenu adds the folder and sample entries to
    // pmDVD, and the Preference and Output Format actions are reached only by their shortcuts.
    mnuSampleDVD = named(new QAction(QStringLiteral("Sample DVD"), this), "mnuSampleDVD");
    mnuAddDVDFolder = named(new QAction(QStringLiteral("Add DVD Folder or ISO..."), this), "mnuAddDVDFolder");
    actPreference = named(new QAction(QStringLiteral("Preference"), this), "actPreference");
    actOutputFormat = named(new QAction(QStringLiteral("Output Format"), this), "actOutputFormat");

    // The window holds every command, so that its shortcut works while no menu is open.
    for (const TShortcutSpec& spec : shortcutSpecs) {
        // Reads the action member through the pointer held in the table.
        QAction* action = this->*spec.Action;
        action->setShortcuts(QKeySequence::listFromString(QString::fromLatin1(spec.Keys)));
        // Qualified because the local lambda named addAction would otherwise be called.
        QWidget::addAction(action);
    }
    // Delete removes a row while the list has the keyboard (in a text field it deletes text).
    QWidget::removeAction(mnuRemove);
    // With WidgetShortcut, Delete fires only while lvFiles has focus, as the action is attached to
    // it next.
    mnuRemove->setShortcutContext(Qt::WidgetShortcut);
    lvFiles->addAction(mnuRemove);
    // Gives, for example, "Add a DVD (Ctrl+D)". shortcut() returns the first sequence only, so
    // Start names Ctrl+Return.
    for (const TButtonHint& hint : buttonHints)
        (this->*hint.Button)
            ->setToolTip(QStringLiteral("%1 (%2)").arg(
                QString::fromLatin1(hint.Hint),
                (this->*hint.Action)->shortcut().toString(QKeySequence::NativeText)));
}

void TfrmMain::connectCommands() {
    auto onClick = [this](QToolButton* button, std::function<void()> handler) {
        // Every command goes through Guarded, so a throw in any handler shows a message and the
        // window keeps running.
        connect(button, &QToolButton::clicked, this, Guarded(std::move(handler)));
    };
    auto onTrigger = [this](QAction* action, std::function<void()> handler) {
        connect(action, &QAction::triggered, this, Guarded(std::move(handler)));
    };
    onClick(btnSmall, [this] { showMinimized(); });
    onClick(btnClose, [this] { close(); });
    onClick(menubtnFile, [this] { popupMenu(menubtnFile, pmFile); });
    onClick(menubtnEdit, [this] { popupMenu(menubtnEdit, pmEdit); });
    // btnEdit and menubtnEdit open the same pmEdit menu, each with its own open flag.
    onClick(btnEdit, [this] { popupMenu(btnEdit, pmEdit); });
    onClick(menubtnHelp, [this] { popupMenu(menubtnHelp, pmHelp); });
    onClick(btnAddDVD, [this] { popupMenu(btnAddDVD, pmDVD); });
    onClick(menubtnPreference, [this] { menubtnPreferenceClick(); });
    onClick(menubtnWebsite, [this] { menubtnWebsiteClick(); });
    onClick(btnClear, [this] { btnClearClick(); });
    onClick(btnSettings, [this] { btnSettingsClick(); });
    onClick(btnStart, [this] { btnStartClick(); });
    onClick(btnExit, [this] { btnExitClick(); });
    onClick(btnOptions, [this] { btnOptionsClick(); });
    onClick(btnBrows, [this] { btnBrowsClick(); });
    connect(edDirectory, &QLineEdit::editingFinished, this, Guarded([this] { edDirectoryExit(); }));
    onClick(btnOpen, [this] { btnOpenClick(); });
    onClick(btnUp, [this] { btnUpClick(); });
    onClick(btnDown, [this] { btnDownClick(); });
    onClick(btnUp1, [this] { btnUp1Click(); });
    onClick(btnDown1, [this] { btnDown1Click(); });

    onTrigger(mnuAdd, [this] { popupMenu(btnAddDVD, pmDVD); });
    onTrigger(mnuClear, [this] { btnClearClick(); });
    onTrigger(mnuStart, [this] { btnStartClick(); });
    onTrigger(mnuSettings, [this] { btnSettingsClick(); });
    onTrigger(mnuExit, [this] { btnExitClick(); });
    onTrigger(mnuCrop, [this] { mnuCropClick(); });
    onTrigger(mnuTrim, [this] { mnuTrimClick(); });
    onTrigger(mnuWaterMark, [this] { mnuWaterMarkClick(); });
    onTrigger(mnuRemove, [this] { btnRemoveClick(); });
    onClick(btnRemove, [this] { btnRemoveClick(); });
    onTrigger(mnuHelp, [this] { mnuHelpClick(); });
    onTrigger(mnuAbout, [this] { mnuAboutClick(); });
    onTrigger(mnuSampleDVD, [this] { SubMOpenDriverClick(sampleDiscFolder().toStdString()); });
    onTrigger(mnuAddDVDFolder, [this] { mnuAddDVDFolderClick(); });
    onTrigger(actPreference, [this] { menubtnPreferenceClick(); });
    // F4 does exactly what a click on the format drop button does.
    onTrigger(actOutputFormat, [this] { imgbtn1->click(); });

    for (QMenu* menu : {pmFile, pmEdit, pmHelp, pmDVD})
        connect(menu, &QMenu::aboutToHide, this, [this, menu] {
            // Clears the flag of each button that opens this menu; pmEdit has two such buttons. A
            // context-menu popup of pmEdit has no button, so it sets no flag.
            for (auto& [button, open] : menuOpen_)
                if (open &&
                    ((menu == pmEdit && (button == menubtnEdit || button == btnEdit)) ||
                     (menu == pmFile && button == menubtnFile) || (menu == pmHelp && button == menubtnHelp) ||
                     (menu == pmDVD && button == btnAddDVD)))
                    open = false;
            // The menu held the mouse: the buttons learn where it is now once the menu is gone.
            QTimer::singleShot(0, this, [this] { refreshHover(); });
        });
    // The edit commands are enabled or disabled for the current selection just before the menu
    // shows.
    connect(pmEdit, &QMenu::aboutToShow, this, [this] { updateEditMenu(); });

    // Selection changes include keyboard moves, while Clicked comes only from the mouse.
    connect(lvFiles, &QTreeWidget::itemSelectionChanged, this, Guarded([this] { lvFilesSelectItem(); }));
    connect(lvFiles, &TSourceList::Clicked, this, Guarded([this] { lvFilesClick(); }));
    connect(lvFiles, &TSourceList::RowDoubleClicked, this,
            Guarded([this] { PreviewPanel->imgbtnPlayClick(); }));
    // Not Guarded; updateEditMenu and popup are the only calls made.
    connect(lvFiles, &TSourceList::ContextMenuRequested, this, [this](QPoint globalPos) {
        updateEditMenu();
        pmEdit->popup(globalPos);
    });
    // activated fires only on a user's choice, so ShowStreamChoices refilling the combos does not
    // call these handlers again.
    connect(cmbAudioLanguage, &QComboBox::activated, this,
            GuardedInt([this](int index) { cmbAudioLanguageChange(index); }));
    connect(cmbSubtitle, &QComboBox::activated, this,
            GuardedInt([this](int index) { cmbSubtitleChange(index); }));
}

// --- creation, show and close ---

void TfrmMain::FormCreate() {
    // The window owns the global object, and the global pointer only borrows it.
    globalObject_ = std::make_unique<TGlobalObject>();
    GlobalObject = globalObject_.get();
    const std::string folder = TGlobalObject::SpecialFolder();
    GlobalObject->SetSettingsFile(folder + SettingsFileName);
    GlobalObject->SetProfileFile(folder + ProfileFileName);
    GlobalObject->SetProductTitle(productTitle);
    const std::string programFolder = QCoreApplication::applicationDirPath().toStdString() + "/";
    GlobalObject->SetWebsiteUrl(programFolder + websitePage);
    GlobalObject->SetHelpUrl(programFolder + helpPage);
    // A settings folder that cannot take the profile leaves the installed one to be read.
    GlobalObject->SetProfileFile(
        UsableProfileFile(ProgramFolder() + ProfileFileName, folder + ProfileFileName));
    // ReportException uses this name as the caption of its message boxes.
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(GlobalObject->ProductTitle()));
    setWindowTitle(QString::fromStdString(GlobalObject->ProductTitle()));
    setWindowIcon(Skin().Icon(QStringLiteral("app_icon.png")));
    // The picker needs the settings file before FormShow calls Build.
    FormatPicker->SetSettingsFile(GlobalObject->SettingsFile());
    // The batch controller gets the window itself.
    batch_ = new TBatchController(*this);

    // The preview's codec libraries; a failure is noted in the log and the program goes on.
    PreviewPanel->LoadPlayerLibraries();
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows, for example after a minimize, do none of this again.
    if (shown_) return;
    shown_ = true;
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - QPoint(ClientWidth / 2, ClientHeight / 2));
    // Guarded returns a wrapped function, which the trailing () calls at once.
    Guarded([this] { FormShow(); })();
}

void TfrmMain::FormShow() {
    // What the settings cannot do this time is said once, before they are used.
    for (const std::string& notice :
         {SettingsFileNotice(GlobalObject->SettingsFile()), FormatChoiceNotice(UserSettings())})
        if (!notice.empty()) ShowMessage("Warning", notice);
    PreviewPanel->FormShow();

    // The output folder is shown from its start, so the beginning of a long path stays visible.
    edDirectory->setText(QString::fromStdString(ReadWritableFolder(SettingsKey::OutPutDir)));
    edDirectory->setCursorPosition(0);
    ReadWritableFolder(SettingsKey::SnapOutPutDir);

    GlobalObject->SetVersionText(TGlobalObject::FileVersionText());
    // The version text is appended directly after the product title.
    lbl_appname->setText(QString::fromStdString(GlobalObject->ProductTitle() + GlobalObject->VersionText()));

    // The profile is checked, and possibly replaced, before the format list is built.
    checkProfileFile();
    FormatPicker->Build();
    cmbAudioLanguage->setEnabled(false);
    cmbSubtitle->setEnabled(false);
    driveRoot_.clear();
    // With no row selected this disables the stream combos and chapter arrows and tells the
    // preview panel.
    lvFilesSelectItem();
    BuildDvdMenu();
}

void TfrmMain::checkProfileFile() {
    const std::string installed = ProgramFolder() + ProfileFileName;
    const std::string& profile = GlobalObject->ProfileFile();
    // An empty damage text means the profile is fine; a declined question keeps the damaged file
    // in use.
    const std::string damage = ProfileFileDamage(installed, profile);
    if (damage.empty() ||
        !AskYesNo("Warning", damage +
                                 "\nReplace it with the installed profile? The damaged file is kept as " +
                                 profile + ".bak."))
        return;
    std::string error;
    // On success the profile path is unchanged and now holds the restored file.
    if (RestoreProfileFile(installed, profile, error)) return;
    ShowMessage("Warning", error + "; the installed profile " + installed + " is used as it is.");
    // When the restore fails, the installed profile is read from then on.
    GlobalObject->SetProfileFile(installed);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // Stays false if FormCloseQuery throws, so a failed close keeps the window open.
    bool accept = false;
    Guarded([this, &accept] { accept = FormCloseQuery(); })();
    if (accept)
        event->accept();
    else
        event->ignore();
}

bool TfrmMain::FormCloseQuery() {
    // The close steps run only after the user confirms.
    if (!AskYesNo("Warning", "Do you really want to exit?")) return false;
    FormatPicker->SaveGroupStates();
    batch_->CloseDuties();
    PreviewPanel->CloseDuty();
    // After this, code that tests GlobalObject, such as the website and help commands, does
    // nothing.
    if (GlobalObject == globalObject_.get()) GlobalObject = nullptr;
    globalObject_.reset();
    return true;
}

void TfrmMain::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPixmap back = Skin().Picture(QStringLiteral("main_back.png"));
    // The plain window color stands in when the skin has no background picture.
    if (back.isNull())
        painter.fillRect(rect(), SkinColors::WindowBack);
    else
        painter.drawPixmap(0, 0, back);
}

bool TfrmMain::event(QEvent* event) {
    // A closed dialog gave the mouse back.
    if (event->type() == QEvent::WindowUnblocked) refreshHover();
    return QWidget::event(event);
}

void TfrmMain::refreshHover() {
    const QPoint cursor = QCursor::pos();
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        // Under-mouse state is computed from the cursor position, and only buttons whose state
        // changed are repainted.
        const bool under = button->isVisible() && button->rect().contains(button->mapFromGlobal(cursor));
        if (button->testAttribute(Qt::WA_UnderMouse) == under) continue;
        button->setAttribute(Qt::WA_UnderMouse, under);
        button->update();
    }
}

void TfrmMain::mousePressEvent(QMouseEvent* event) {
    // The title band moves the window.
    if (event->button() == Qt::LeftButton && event->position().y() < titleBandHeight && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(event);
}

// --- menus ---

void TfrmMain::popupMenu(QToolButton* button, QMenu* menu) {
    // operator[] adds a false flag the first time a button is seen.
    bool& open = menuOpen_[button];
    // A second click while the menu is open closes it instead of reopening it.
    if (open) {
        open = false;
        menu->hide();
        return;
    }
    // Opens at the button's bottom-left corner.
    menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    open = true;
}

TfmDirectory* TfrmMain::fmDirectory() {
    // Created on first use and kept, parented to the window.
    if (!directory_) directory_ = new TfmDirectory(this);
    return directory_;
}

bool TfrmMain::MenuOpen(QToolButton* button) const {
    // Uses find so that a const query never adds an entry.
    auto found = menuOpen_.find(button);
    return found != menuOpen_.end() && found->second;
}

void TfrmMain::updateEditMenu() {
    // Disabled, their shortcuts do nothing either.
    const bool enabled = Rows.Count() > 0 && Rows.Selected() >= 0;
    for (QAction* action : {mnuCrop, mnuTrim, mnuWaterMark, mnuRemove})
        action->setEnabled(enabled);
}

void TfrmMain::BuildDvdMenu() {
    mnuAddDVDDriver->clear();
    int index = 0;
    // An empty ListDrives counts as no drives.
    for (const TOpticalDrive& drive : ListDrives ? ListDrives() : std::vector<TOpticalDrive>()) {
        QAction* entry = mnuAddDVDDriver->addAction(QString::fromStdString(DriveEntryCaption(drive)));
        // Entries are named mnuDrive0, mnuDrive1 and so on in drive order.
        entry->setObjectName(QStringLiteral("mnuDrive%1").arg(index++));
        entry->setData(QString::fromStdString(drive.Device));
        // The device is copied so each entry's handler keeps its own string.
        const std::string device = drive.Device;
        connect(entry, &QAction::triggered, this, Guarded([this, device] { SubMOpenDriverClick(device); }));
    }
    // With no drive listed, a disabled "No drive found" entry is shown instead.
    if (index == 0) {
        QAction* none = mnuAddDVDDriver->addAction(QStringLiteral("No drive found"));
        none->setObjectName(QStringLiteral("mnuNoDrive"));
        none->setEnabled(false);
    }
    // Adding an action a menu already holds does not list it twice, so repeated calls keep one
    // folder entry and one sample entry.
    pmDVD->addAction(mnuAddDVDFolder);
    mnuSampleDVD->setVisible(!sampleDiscFolder().isEmpty());
    pmDVD->addAction(mnuSampleDVD);
}

// --- commands ---

void TfrmMain::btnBrowsClick() {
    // An empty chooser counts as a cancelled choice.
    const std::string chosen = ChooseOutputFolder ? ChooseOutputFolder() : std::string();
    const std::string folder =
        StoreChosenFolder(chosen, edDirectory->text().toStdString(), SettingsKey::OutPutDir);
    // An empty result leaves the field as it was.
    if (folder.empty()) return;
    edDirectory->setText(QString::fromStdString(folder));
    edDirectory->setCursorPosition(0);
}

void TfrmMain::edDirectoryExit() {
    // The messages below take focus from the field, which fires editingFinished again; this flag
    // turns that second call away.
    if (checkingDirectory_) return;
    const std::string stored =
        UserSettings().ReadString(SettingsKey::Section, SettingsKey::OutPutDir, DefaultVideoFolder());
    const QString typed = CleanTypedPath(edDirectory->text());
    const std::string folder = typed.toStdString();
    // An empty field or the stored folder puts back the stored text without asking anything.
    if (typed.isEmpty() || folder == stored) {
        edDirectory->setText(QString::fromStdString(stored));
        return;
    }
    checkingDirectory_ = true; // the messages below take the focus from the field
    std::string shown = stored;
    const QFileInfo info(typed);
    // A relative path such as "videos/out", or an existing file, is refused, and the field goes
    // back to the stored folder.
    if (!QDir::isAbsolutePath(typed) || (info.exists() && !info.isDir())) {
        ShowMessage("Warning", "The path " + folder + " is not a valid directory.");
    } else if (!info.exists() &&
               !AskYesNo("Warning", "The folder " + folder + " does not exist. Do you want to create it?")) {
        // kept as it was
    } else if (!info.exists() && !QDir().mkpath(typed)) {
        ShowMessage("Warning", "Cannot create the folder " + folder + ".");
    } else {
        const std::string taken = StoreChosenFolder(folder, stored, SettingsKey::OutPutDir);
        // If StoreChosenFolder returns empty, the stored folder stays shown.
        if (!taken.empty()) shown = taken;
    }
    edDirectory->setText(QString::fromStdString(shown));
    edDirectory->setCursorPosition(0);
    checkingDirectory_ = false;
}

void TfrmMain::btnOpenClick() {
    const std::string folder =
        UserSettings().ReadString(SettingsKey::Section, SettingsKey::OutPutDir, DefaultVideoFolder());
    // Opens the stored folder, not the field's text, and only while the field holds more than two
    // characters.
    if (edDirectory->text().size() > 2) OpenOrTell(folder);
}

void TfrmMain::btnExitClick() {
    close();
}

void TfrmMain::btnStartClick() {
    batch_->btnStartClick();
}

TfrmSettings& TfrmMain::SettingsDialog() {
    if (!settings_) {
        settings_ = new TfrmSettings(this);
        // After FormCloseQuery has cleared GlobalObject, the dialog gets no files.
        if (GlobalObject) settings_->SetFiles(GlobalObject->SettingsFile(), GlobalObject->ProfileFile());
        connect(settings_, &TfrmSettings::FormatSaved, this, [this] {
            // A saved format rebuilds the picker's list.
            FormatPicker->Build();
            lvFilesClick(); // the ticks follow the format
        });
    }
    return *settings_;
}

void TfrmMain::btnSettingsClick() {
    SettingsDialog().exec();
}

void TfrmMain::btnOptionsClick() {
    // The picker's group states are saved before the dialog can change the formats.
    FormatPicker->SaveGroupStates();
    btnSettingsClick();
}

TfrmPreference& TfrmMain::PreferenceDialog() {
    if (!preference_) {
        preference_ = new TfrmPreference(this);
        preference_->ChooseFolder = [this] {
            // The snapshot folder is read anew each time the dialog asks.
            return fmDirectory()->Execute(UserSettings().ReadString(
                SettingsKey::Section, SettingsKey::SnapOutPutDir, DefaultVideoFolder()));
        };
    }
    return *preference_;
}

void TfrmMain::menubtnPreferenceClick() {
    PreferenceDialog().exec();
}

void TfrmMain::menubtnWebsiteClick() {
    if (GlobalObject) OpenOrTell(GlobalObject->WebsiteUrl());
}

void TfrmMain::mnuHelpClick() {
    if (GlobalObject) OpenOrTell(GlobalObject->HelpUrl());
}

void TfrmMain::mnuAboutClick() {
    if (!about_) about_ = new TfrmAbout(this);
    about_->exec();
}

void TfrmMain::mnuCropClick() {
    // Without a selected row the command does nothing.
    if (!selectedRecord()) return;
    // Playback stops before the modal editor opens.
    StopPreview();
    // A new crop dialog is built for each use with the current drive root.
    TfrmCrop crop(Rows, DriveRoot(), this);
    crop.exec();
}

TfrmTrim& TfrmMain::TrimDialog() {
    if (!trim_)
        trim_ = new TfrmTrim(
            Rows, [this] { return DriveRoot(); }, this);
    return *trim_;
}

void TfrmMain::mnuTrimClick() {
    if (!selectedRecord()) return;
    StopPreview();
    TrimDialog().exec();
}

void TfrmMain::mnuWaterMarkClick() {
    if (!selectedRecord()) return;
    StopPreview();
    // A new editor for each use; it goes when it closes.
    TfrmWaterMark editor(Rows.Record(Rows.Selected()), DriveRoot(), this);
    editor.exec();
}

void TfrmMain::StopPreview() {
    PreviewPanel->Stop();
}

// --- source list ---

TlvFilesRecord* TfrmMain::selectedRecord() const {
    // Null when no row is selected, which every caller tests.
    return Rows.Record(Rows.Selected());
}

void TfrmMain::btnClearClick() {
    if (Rows.Count() == 0) return;
    int edited = 0;
    for (int row = 0; row < Rows.Count(); ++row)
        if (RowHasEdits(*Rows.Record(row))) ++edited;
    // With no edited rows the list clears without asking. Three edited rows give "...set for 3
    // titles are lost."
    if (edited > 0 &&
        !AskYesNo("Warning",
                  "Clear the list? The trims, crops, marks and picture adjustments set for " +
                      std::string(edited == 1 ? "1 title are" : std::to_string(edited) + " titles are") +
                      " lost."))
        return;
    clearList();
}

void TfrmMain::btnRemoveClick() {
    const int row = Rows.Selected();
    if (row < 0) return;
    if (Rows.Count() == 1) {
        // Removing the only row goes through clearList, so the combos and chapter edits are
        // emptied too.
        clearList();
        return;
    }
    // The preview is told before the row goes, while its index still names it.
    PreviewPanel->RowRemoved(row);
    Rows.Remove(row);
    // The row below takes its place (the last row's place goes to the one above).
    Rows.Select(std::min(row, Rows.Count() - 1));
    lvFilesSelectItem();
}

void TfrmMain::clearList() {
    // An empty list does nothing, not even stopping the preview.
    if (Rows.Count() == 0) return;
    // Batch tasks are dropped before the rows they were built from.
    batch_->Component().ClearTasks();
    Rows.Clear();
    for (QComboBox* combo : {cmbAudioLanguage, cmbSubtitle}) {
        combo->clear();
        combo->setEnabled(false);
    }
    edtFrom->clear();
    edtTo->clear();
    StopPreview();
}

void TfrmMain::lvFilesSelectItem() {
    const bool selected = Rows.Selected() >= 0;
    // The stream combos and all four chapter arrows follow whether a row is selected.
    for (QWidget* control :
         std::initializer_list<QWidget*>{cmbAudioLanguage, cmbSubtitle, btnUp, btnDown, btnUp1, btnDown1})
        control->setEnabled(selected);
    updateEditMenu();
    // Keyboard moves change the row too: show the newly selected row's own choices.
    if (selected) lvFilesClick();
    PreviewPanel->RowChanged();
}

int TfrmMain::formatCode() const {
    // Reads the settings file on each call, so a newly chosen format counts at once; GlobalObject
    // must still be set.
    return ReadFormatCode(TIniFile(GlobalObject->SettingsFile()));
}

void TfrmMain::trackTicked(bool subtitle, int index, bool ticked) {
    TlvFilesRecord* record = selectedRecord();
    if (!record) return;
    const TDvdTitleInfo& title = record->Title;
    // The index must fall below both the title's count and the array's capacity. The subtitle
    // combo's closing "None" item lies beyond that bound, so ticking it changes nothing.
    if (!subtitle && index >= 0 && index < std::min<int>(title.AudioCount, DvdMaxAudio))
        TickAudioTrack(*record, title.Audio[index].StreamId, ticked, formatCode());
    if (subtitle && index >= 0 && index < std::min<int>(title.SubtitleCount, DvdMaxSubtitles))
        TickSubtitleTrack(*record, title.Subtitles[index].StreamId, ticked, formatCode());
}

void TfrmMain::lvFilesClick() {
    TlvFilesRecord* record = selectedRecord();
    // The Count test guards against a stale selection once the list is empty.
    if (Rows.Count() == 0 || !record) return;
    ShowStreamChoices(cmbAudioLanguage, cmbSubtitle, *record, formatCode());
    edtFrom->setText(QString::number(record->ChapterFrom));
    edtTo->setText(QString::number(record->ChapterTo));
}

void TfrmMain::cmbAudioLanguageChange(int index) {
    TlvFilesRecord* record = selectedRecord();
    if (!record) return;
    ChooseAudioItem(*record, index);
    // The chosen audio is one of the row's own tracks.
    if (record->AudioTracks) TickAudioTrack(*record, record->AudioStreamId, true, formatCode());
    // The subtitle may have followed the audio's language.
    ShowStreamChoices(cmbAudioLanguage, cmbSubtitle, *record, formatCode());
    PreviewPanel->RowChanged();
}

void TfrmMain::cmbSubtitleChange(int index) {
    TlvFilesRecord* record = selectedRecord();
    if (!record) return;
    ChooseSubtitleItem(*record, index);
    // Only a chosen stream with a non-zero id is ticked, and the combos refreshed to show it.
    if (record->SubtitleTracks && record->SubtitleStreamId != 0) {
        TickSubtitleTrack(*record, record->SubtitleStreamId, true, formatCode());
        ShowStreamChoices(cmbAudioLanguage, cmbSubtitle, *record, formatCode());
    }
    PreviewPanel->RowChanged();
}

// The record and its edit are written together, so the arrow handlers can read the number back
// from the edit.
void TfrmMain::setChapterRange(int from, int to, bool setFrom, bool setTo) {
    TlvFilesRecord* record = selectedRecord();
    if (!record) return;
    if (setFrom) {
        record->ChapterFrom = from;
        edtFrom->setText(QString::number(from));
    }
    if (setTo) {
        record->ChapterTo = to;
        edtTo->setText(QString::number(to));
    }
}

void TfrmMain::btnUpClick() {
    TlvFilesRecord* record = selectedRecord();
    if (!record) return;
    // Text that is not a number throws, and Guarded shows the message.
    int n = editInteger(edtFrom);
    if (n <= 0) return;
    // From 5 of 12 chapters becomes 6, and From 12 stays 12.
    if (n < record->Title.ChapterCount) ++n;
    // To moves with From only when it would be left below it: From 5 and To 5 become 6 and 6.
    setChapterRange(n, n, true, editInteger(edtTo) < n);
}

void TfrmMain::btnDownClick() {
    TlvFilesRecord* record = selectedRecord();
    if (!record) return;
    int n = editInteger(edtFrom);
    if (n <= 0) return;
    // From 1 stays 1, and a From above the chapter count is not lowered.
    if (1 < n && n <= record->Title.ChapterCount) --n;
    setChapterRange(n, n, true, editInteger(edtTo) < n);
}

void TfrmMain::btnUp1Click() {
    TlvFilesRecord* record = selectedRecord();
    if (!record) return;
    int n = editInteger(edtTo);
    if (n <= 0) return;
    if (n < record->Title.ChapterCount) ++n;
    // From moves only when To would drop below it, which a raise does not cause while To is at
    // least From.
    setChapterRange(n, n, n < editInteger(edtFrom), true);
}

void TfrmMain::btnDown1Click() {
    TlvFilesRecord* record = selectedRecord();
    if (!record) return;
    int n = editInteger(edtTo);
    if (n <= 0) return;
    // To 3 with From 3 gives To 2, and From then follows down to 2.
    if (1 < n && n <= record->Title.ChapterCount) --n;
    setChapterRange(n, n, n < editInteger(edtFrom), true);
}

// --- DVD import ---

void TfrmMain::SubMOpenDriverClick(const std::string& root) {
    // A new importer is built for each import, with this window's controls and its own clearList.
    TDvdImport import({&Rows, cmbAudioLanguage, cmbSubtitle, edtFrom, edtTo}, [this] { clearList(); });
    // The disc is remembered for the folder dialog only when at least one row was added; Import
    // updates driveRoot_ itself.
    if (import.Import(root, driveRoot_) > 0)
        UserSettings().WriteString(SettingsKey::Section, SettingsKey::LastDisc, root);
}

void TfrmMain::mnuAddDVDFolderClick() {
    const std::string path = ChooseDiscPath ? ChooseDiscPath() : std::string();
    // A cancelled dialog gives an empty path, so nothing is imported.
    if (!path.empty()) SubMOpenDriverClick(path);
}

void TfrmMain::OpenDiscPath(const std::string& path) {
    // A path given from outside, such as a dropped .IFO, is first turned into its disc root.
    if (!path.empty()) SubMOpenDriverClick(DiscRootOfChoice(path));
}

void TfrmMain::OpenArguments(const QStringList& arguments) {
    // Argument 0 is the program and options start with '-'; only the first remaining usable path
    // is opened.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.startsWith('-')) continue;
        const QString path =
            argument.startsWith(QStringLiteral("file:")) ? localPath(QUrl(argument)) : argument;
        if (path.isEmpty()) continue;
        // A relative path is made absolute against the current folder.
        OpenDiscPath(QFileInfo(path).absoluteFilePath().toStdString());
        return;
    }
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls())
        if (MayBeDisc(localPath(url).toStdString())) {
            event->acceptProposedAction();
            return;
        }
}

void TfrmMain::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        const std::string path = localPath(url).toStdString();
        // Only the first URL that may be a disc is opened; later ones are ignored.
        if (!MayBeDisc(path)) continue;
        event->acceptProposedAction();
        // The import may ask and tell; it runs once the drop has ended.
        QMetaObject::invokeMethod(this, Guarded([this, path] { OpenDiscPath(path); }), Qt::QueuedConnection);
        return;
    }
}
