// The main window by keyboard: the commands' shortcuts, the menu buttons' mnemonics, the focus and its
// order, and Space in the preview.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "MainWindow.h"
#include "PreviewPanel.h"
#include "VideoPanel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

const std::string sampleDisc = QUINTOR_SAMPLE_DVD_DIR;
constexpr int waitMs = 20000;

std::unique_ptr<TfrmMain> activeMainWindow() {
    auto window = std::make_unique<TfrmMain>();
    window->show();
    QApplication::setActiveWindow(window.get());
    return window;
}

// Closes the dialogs and menus a command opens, so that the command's key press returns.
class TModalCloser {
  public:
    TModalCloser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        timer_.start();
    }

  private:
    QTimer timer_;
};

} // namespace

class TKeyboardTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { Recorder().Clear(); }
    void shortcutsTriggerTheirCommands_data();
    void shortcutsTriggerTheirCommands();
    void shortcutsDoTheirWork();
    void altLetterOpensTheMenu();
    void buttonsTakeTheFocusInLayoutOrder();
    void spacePlaysAndPausesInThePreview();
    void editKeysNeedASelectedRow();
};

void TKeyboardTest::shortcutsTriggerTheirCommands_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("keys");
    const struct {
        const char* Action;
        QKeySequence Keys;
    } cases[] = {
        {"mnuAdd", QKeySequence(Qt::CTRL | Qt::Key_D)},
        {"mnuAddDVDFolder", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"mnuClear", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete)},
        {"mnuStart", QKeySequence(Qt::CTRL | Qt::Key_Return)},
        {"mnuStart", QKeySequence(Qt::CTRL | Qt::Key_Enter)},
        {"mnuSettings", QKeySequence(Qt::CTRL | Qt::Key_T)},
        {"mnuExit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"mnuHelp", QKeySequence(Qt::Key_F1)},
        {"mnuAbout", QKeySequence(Qt::CTRL | Qt::Key_F1)},
        {"actPreference", QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"actOutputFormat", QKeySequence(Qt::Key_F4)},
    };
    for (const auto& c : cases)
        QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(c.Action, c.Keys.toString())))
            << QString::fromLatin1(c.Action) << c.Keys;
}

// Each key reaches its command while no menu is open, whichever control has the focus.
void TKeyboardTest::shortcutsTriggerTheirCommands() {
    QFETCH(QString, action);
    QFETCH(QKeySequence, keys);
    TFreshFolders folders;
    auto window = activeMainWindow();
    window->ChooseDiscPath = [] { return std::string(); };
    auto* command = window->findChild<QAction*>(action);
    QVERIFY(command);
    QVERIFY(command->shortcuts().contains(keys));
    int triggered = 0;
    connect(command, &QAction::triggered, [&] { ++triggered; });
    window->lvFiles->setFocus();
    const TModalCloser closer;
    QTest::keySequence(window.get(), keys);
    QCOMPARE(triggered, 1);
}

// Some commands by their keys, seen by what they do.
void TKeyboardTest::shortcutsDoTheirWork() {
    TFreshFolders folders;
    auto window = activeMainWindow();
    int asked = 0;
    window->ChooseDiscPath = [&] {
        ++asked;
        return sampleDisc;
    };
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_O));
    QCOMPARE(asked, 1);
    QCOMPARE(window->Rows.Count(), 2);
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete));
    QCOMPARE(window->Rows.Count(), 0);
    QTest::keySequence(window.get(), QKeySequence(Qt::Key_F1));
    QCOMPARE(Recorder().Opened.size(), size_t(1));
    QTest::keySequence(window.get(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    QVERIFY(!window->isVisible());
}

// The menu buttons have mnemonics: Alt+F opens File.
void TKeyboardTest::altLetterOpensTheMenu() {
    TFreshFolders folders;
    auto window = activeMainWindow();
    QCOMPARE(window->menubtnFile->text(), QStringLiteral("&File"));
    QVERIFY(!window->pmFile->isVisible());
    QTest::keyClick(window.get(), Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(window->pmFile->isVisible()); // the button is clicked as by the mouse, after its animation
    window->pmFile->close();
}

// Picture buttons take the focus by Tab; the chain follows the layout from the menu row down the left
// column to the preview; title-bar pictures stay out of it.
void TKeyboardTest::buttonsTakeTheFocusInLayoutOrder() {
    TFreshFolders folders;
    auto window = activeMainWindow();
    for (QToolButton* button : {window->btnAddDVD, window->btnStart, window->menubtnFile, window->btnBrows})
        QVERIFY2(button->focusPolicy() & Qt::TabFocus, qPrintable(button->objectName()));
    QCOMPARE(window->btnClose->focusPolicy(), Qt::NoFocus);
    QWidget* const order[] = {window->menubtnFile, window->menubtnWebsite,   window->btnAddDVD,
                              window->btnStart,    window->cmbAudioLanguage, window->lvFiles,
                              window->edDirectory, window->btnOpen};
    QWidget* at = window->menubtnFile;
    size_t found = 1;
    for (int step = 0; step < 200 && found < std::size(order); ++step) {
        at = at->nextInFocusChain();
        if (at == order[found]) ++found;
    }
    QCOMPARE(found, std::size(order));
}

// Space in the preview panel plays the selected title, pauses it and plays it again.
void TKeyboardTest::spacePlaysAndPausesInThePreview() {
    TFreshFolders folders;
    auto window = activeMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    TPreviewPanel* preview = window->PreviewPanel;
    QVERIFY(preview->pan1->focusPolicy() & Qt::ClickFocus);
    preview->pan1->setFocus();
    QTest::keyClick(preview->pan1, Qt::Key_Space);
    QVERIFY(!preview->Stopped());
    QVERIFY(QTest::qWaitFor([&] { return preview->pan1->PicturesDrawn() >= 1; }, waitMs));
    QTest::keyClick(preview->pan1, Qt::Key_Space);
    QVERIFY(preview->PreviewPaused());
    QTest::keyClick(preview->pan1, Qt::Key_Space);
    QVERIFY(!preview->PreviewPaused());
    QVERIFY(!preview->Stopped());
    preview->Stop();
    // Elsewhere Space keeps its own meaning: it toggles the check box of the list's row.
    window->lvFiles->setFocus();
    window->Rows.Select(0);
    QVERIFY(window->Rows.Checked(0));
    QTest::keyClick(window->lvFiles, Qt::Key_Space);
    QVERIFY(!window->Rows.Checked(0));
    QVERIFY(preview->Stopped());
}

// The Edit commands' keys (Trim, Crop, the watermark editor, Remove) do nothing while no row is selected.
void TKeyboardTest::editKeysNeedASelectedRow() {
    TFreshFolders folders;
    auto window = activeMainWindow();
    window->SubMOpenDriverClick(sampleDisc);
    window->Rows.Select(-1);
    window->lvFiles->setFocus();
    int triggered = 0;
    for (QAction* command : {window->mnuTrim, window->mnuCrop, window->mnuWaterMark, window->mnuRemove})
        connect(command, &QAction::triggered, [&] { ++triggered; });
    bool opened = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened = true;
            modal->close();
        }
    });
    watch.start();
    const QKeySequence keys[] = {
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_T), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), QKeySequence(Qt::Key_Delete)};
    for (const QKeySequence& key : keys)
        QTest::keySequence(window->lvFiles, key);
    QCOMPARE(triggered, 0);
    QVERIFY(!opened);
    QCOMPARE(window->Rows.Count(), 2);
    // With a row selected the keys work.
    window->Rows.Select(1);
    QTest::keySequence(window->lvFiles, keys[0]);
    QCOMPARE(triggered, 1);
    QVERIFY(opened);
    QApplication::setActiveWindow(window.get()); // back from the dialog
    window->lvFiles->setFocus();
    QTest::keySequence(window->lvFiles, keys[3]);
    QCOMPARE(triggered, 2);
    QCOMPARE(window->Rows.Count(), 1);
}

REGISTER_APP_TEST(TKeyboardTest);
#include "KeyboardTest.moc"
