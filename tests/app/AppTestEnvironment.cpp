/*
 * Holds the helpers the interface tests share. TServiceRecorder replaces the interface services
 * with lambdas that store each message, question, choice and opened target, and that answer
 * questions with the prepared Answer and ChoiceAnswer. Recorder() holds the single instance for
 * the process, and Install must run on it before any test. TFreshFolders points HOME and
 * XDG_CONFIG_HOME at a new temporary folder and clears the recorder, so each test starts with no
 * settings and an empty record. The remaining functions open a disc in a shown main window, run a
 * batch by polling a row's progress column, and list controls too narrow for their text.
 */
#include "AppTestEnvironment.h"

#include "IniFile.h"
#include "MainWindow.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QToolButton>

void TServiceRecorder::Install() {
    TInterfaceServices& services = InterfaceServices();
    // The lambdas capture this. They are installed on the static instance from Recorder(), which
    // lives until the program ends.
    services.ShowMessage = [this](const std::string& caption, const std::string& text, TMessageKind kind) {
        Messages.push_back({caption, text, kind});
    };
    services.AskYesNo = [this](const std::string&, const std::string& text) {
        Questions.push_back(text);
        return Answer;
    };
    services.OpenFolderOrAddress = [this](const std::string& target) {
        Opened.push_back(target);
        return true;
    };
    // Power-off requests do nothing and report failure unless a test sets its own handler.
    services.PowerOff = [] { return false; };
    services.AskChoice = [this](const std::string&, const std::string& text,
                                const std::vector<std::string>&) {
        Choices.push_back(text);
        return ChoiceAnswer;
    };
}

void TServiceRecorder::Clear() {
    Messages.clear();
    Questions.clear();
    Opened.clear();
    Choices.clear();
    // Answers go back to their defaults: true for questions and -1 for choices.
    Answer = true;
    ChoiceAnswer = -1;
}

std::vector<std::string> TServiceRecorder::Texts() const {
    std::vector<std::string> texts;
    for (const TShownMessage& m : Messages)
        texts.push_back(m.Text);
    return texts;
}

TServiceRecorder& Recorder() {
    static TServiceRecorder recorder;
    return recorder;
}

QStringList SnapshotFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("Snapshot_*")}, QDir::Files, QDir::Name);
}

QStringList RecordedMessageTexts() {
    QStringList texts;
    for (const std::string& text : Recorder().Texts())
        texts << QString::fromStdString(text);
    return texts;
}

// The old values are saved before qputenv changes them, so the destructor can restore them when
// the test's object goes out of scope.
TFreshFolders::TFreshFolders() : oldHome_(qgetenv("HOME")), oldConfig_(qgetenv("XDG_CONFIG_HOME")) {
    QDir(dir_.path()).mkpath(QStringLiteral("home"));
    QDir(dir_.path()).mkpath(QStringLiteral("config"));
    qputenv("HOME", Home().toUtf8());
    qputenv("XDG_CONFIG_HOME", Config().toUtf8());
    // Clearing here gives each test an empty record and the default answers.
    Recorder().Clear();
}

TFreshFolders::~TFreshFolders() {
    qputenv("HOME", oldHome_);
    qputenv("XDG_CONFIG_HOME", oldConfig_);
}

QString TFreshFolders::Home() const {
    return dir_.path() + QStringLiteral("/home");
}

QString TFreshFolders::Config() const {
    return dir_.path() + QStringLiteral("/config");
}

std::string TFreshFolders::SettingsFile() const {
    return (Config() + QStringLiteral("/quintor/quintordvdtoflvconverter.ini")).toStdString();
}

std::unique_ptr<TfrmMain> ShownWindowWithDisc(const TFreshFolders& folders, const std::string& disc) {
    auto window = std::make_unique<TfrmMain>();
    window->show();
    window->SubMOpenDriverClick(disc);
    // The settings folder may not exist yet under a fresh config folder, and TIniFile is given a
    // path inside it.
    QDir().mkpath(QFileInfo(QString::fromStdString(folders.SettingsFile())).path());
    TIniFile(folders.SettingsFile())
        .WriteString("settings", "OutPutDir", (folders.Home() + QStringLiteral("/out")).toStdString());
    return window;
}

bool RunBatch(TfrmMain& window, int row) {
    // Cleared first, so a "100%" left by an earlier batch cannot end the wait at once.
    window.Rows.SetText(row, TSourceRows::lcProgress, "");
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    const QDeadlineTimer deadline(120000);
    while (window.Rows.Text(row, TSourceRows::lcProgress) != "100%" && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return window.Rows.Text(row, TSourceRows::lcProgress) == "100%";
}

QStringList ClippedControls(const QWidget* window) {
    QStringList clipped;
    for (const QWidget* control : window->findChildren<QWidget*>()) {
        // isVisibleTo skips controls hidden themselves or under a hidden parent, even when the
        // window itself is not on screen.
        if (!control->isVisibleTo(window)) continue;
        const auto* label = qobject_cast<const QLabel*>(control);
        const auto* button = qobject_cast<const QAbstractButton*>(control);
        const auto* combo = qobject_cast<const QComboBox*>(control);
        // Word-wrapped labels grow in height rather than width, and empty texts need no room, so
        // neither can be clipped. Combos always count.
        const bool text = (label && !label->wordWrap() && !label->text().isEmpty()) ||
                          (button && !button->text().isEmpty()) || combo;
        if (!text) continue;
        QSize needed = control->sizeHint();
        if (combo) {
            // As wide as its longest item needs.
            QComboBox probe;
            probe.setStyleSheet(combo->styleSheet());
            probe.setEditable(combo->isEditable());
            for (int i = 0; i < combo->count(); ++i)
                probe.addItem(combo->itemText(i));
            probe.setSizeAdjustPolicy(QComboBox::AdjustToContents);
            needed = probe.sizeHint();
        }
        if (control->width() < needed.width())
            clipped << QStringLiteral("%1(%2<%3)")
                           .arg(control->objectName())
                           .arg(control->width())
                           .arg(needed.width());
    }
    return clipped;
}
