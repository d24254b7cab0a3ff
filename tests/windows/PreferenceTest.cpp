// The preferences dialog: what a show reads, Default, the pairs that keep one choice, the quality controls,
// Browse with its messages, Open, Ok's keys and their letter case, and Cancel.
#include "AppTestEnvironment.h"
#include "AppTests.h"
#include "GlobalObject.h"
#include "IniFile.h"
#include "MainWindow.h"
#include "PreferenceWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

// Members are built in declaration order: the fresh folders exist before the window, and Window is
// built before Dialog binds to the dialog it owns. Settings opens the same file the dialog reads
// on a show and writes on Ok.
struct TPreferenceFixture {
    TFreshFolders Folders;
    std::unique_ptr<TfrmMain> Window = std::make_unique<TfrmMain>();
    TfrmPreference& Dialog = Window->PreferenceDialog();
    TIniFile Settings{Folders.SettingsFile()};

    // Shows the dialog without its modal loop (the show reads the settings).
    void Show() {
        // A visible widget ignores show(), so hiding first makes every call a real show that reads
        // the settings again.
        Dialog.hide();
        Dialog.show();
    }
    std::vector<QCheckBox*> Boxes() const {
        // This order fixes the indices the pair tests use: 0 Full Size, 1 Small Size, 2 BMP, 3
        // JPG. The pairs are 0 with 1 and 2 with 3.
        return {Dialog.ckFullSize, Dialog.ckSmallSize, Dialog.ckBmp, Dialog.ckJpg};
    }
    std::vector<bool> Checked() const {
        std::vector<bool> checked;
        for (const QCheckBox* box : Boxes())
            checked.push_back(box->isChecked());
        return checked;
    }
};

} // namespace

class TPreferenceTest : public QObject {
    Q_OBJECT
  private slots:
    void freshFileAndDefault();
    void pairsKeepOneChoice_data();
    void pairsKeepOneChoice();
    void qualityControlsFollowEachOther();
    void wrongStoredValues();
    void browse_data();
    void browse();
    void openShowsTheStoredFolder();
    void okWritesEveryKeyInItsLetterCase();
    void cancelWritesNothing();
    void preferenceButtonShowsTheDialog();
};

// A fresh settings file shows all four boxes checked, quality 30, priority index 1, "Automatic"
// jobs and a read-only folder below the test home. Default then switches to Full Size and BMP with
// quality 20.
void TPreferenceTest::freshFileAndDefault() {
    TPreferenceFixture f;
    f.Show();
    QCOMPARE(f.Dialog.windowTitle(), QStringLiteral("Preference"));
    QCOMPARE(f.Dialog.size(), QSize(TfrmPreference::ClientWidth, TfrmPreference::ClientHeight));
    QCOMPARE(f.Dialog.btnBrows->text(), QStringLiteral("&Browse"));
    // The names of the clipped controls are joined into the failure text, so a failing run says
    // which controls overflow.
    QVERIFY2(ClippedControls(&f.Dialog).isEmpty(), qPrintable(ClippedControls(&f.Dialog).join(' ')));
    QCOMPARE(f.Checked(), (std::vector<bool>{true, true, true, true}));
    QCOMPARE(f.Dialog.spedCmp->value(), 30);
    QCOMPARE(f.Dialog.trcCmp->value(), 30);
    QVERIFY(f.Dialog.spedCmp->isEnabled());
    QCOMPARE(f.Dialog.PriorityIndex(), 1);
    QCOMPARE(f.Dialog.cmbSimultaneousJobs->currentText(), QStringLiteral("Automatic"));
    QCOMPARE(f.Dialog.edtSnapDirectory->text(), f.Folders.Home() + QStringLiteral("/videoconverter"));
    QVERIFY(f.Dialog.edtSnapDirectory->isReadOnly());

    // Non-default priority and job values are set first, so that Default resetting them can be
    // seen.
    f.Dialog.SetPriorityIndex(3);
    f.Dialog.cmbSimultaneousJobs->setCurrentIndex(2);
    QTest::mouseClick(f.Dialog.btnDefault, Qt::LeftButton);
    // With JPG off, Default also leaves the quality controls disabled.
    QCOMPARE(f.Checked(), (std::vector<bool>{true, false, true, false}));
    QCOMPARE(f.Dialog.spedCmp->value(), 20);
    QCOMPARE(f.Dialog.trcCmp->value(), 20);
    QVERIFY(!f.Dialog.trcCmp->isEnabled());
    QCOMPARE(f.Dialog.PriorityIndex(), 1);
    QCOMPARE(f.Dialog.cmbSimultaneousJobs->currentIndex(), 0);
    // Nothing is written until Ok.
    QVERIFY(!f.Settings.ValueExists("settings", "jpgCmp"));
}

// stays tells whether the clicked box is still checked after a click meant to uncheck it. The box
// only goes off when its partner is checked, so a pair never ends up with no choice.
void TPreferenceTest::pairsKeepOneChoice_data() {
    QTest::addColumn<int>("clicked"); // index into Full Size, Small Size, BMP, JPG
    QTest::addColumn<bool>("partnerChecked");
    QTest::addColumn<bool>("stays");
    QTest::newRow("Full Size alone") << 0 << false << true;
    QTest::newRow("Full Size with Small Size") << 0 << true << false;
    QTest::newRow("Small Size alone") << 1 << false << true;
    QTest::newRow("BMP alone") << 2 << false << true;
    QTest::newRow("BMP with JPG") << 2 << true << false;
    QTest::newRow("JPG alone") << 3 << false << true;
    QTest::newRow("JPG with BMP") << 3 << true << false;
}

void TPreferenceTest::pairsKeepOneChoice() {
    QFETCH(int, clicked);
    QFETCH(bool, partnerChecked);
    QFETCH(bool, stays);
    TPreferenceFixture f;
    f.Show();
    QCheckBox* box = f.Boxes()[size_t(clicked)];
    // XOR with 1 pairs the indices: 3 ^ 1 = 2 gives JPG's partner BMP, and 0 ^ 1 = 1 gives Full
    // Size's partner Small Size.
    QCheckBox* partner = f.Boxes()[size_t(clicked ^ 1)];
    partner->setChecked(partnerChecked);
    // Checking the box first makes the click an attempt to uncheck it.
    box->setChecked(true);
    QTest::mouseClick(box, Qt::LeftButton);
    QCOMPARE(box->isChecked(), stays);
    QCOMPARE(partner->isChecked(), partnerChecked);
    // The JPG box also decides whether the quality controls can be used.
    if (box == f.Dialog.ckJpg) QCOMPARE(f.Dialog.spedCmp->isEnabled(), stays);
}

// The slider and the spin box mirror each other both ways: 75 set on the slider shows 75 in the
// box, and one step down in the box gives 74 on the slider.
void TPreferenceTest::qualityControlsFollowEachOther() {
    TPreferenceFixture f;
    f.Show();
    f.Dialog.trcCmp->setValue(75);
    QCOMPARE(f.Dialog.spedCmp->value(), 75);
    f.Dialog.spedCmp->stepDown();
    QCOMPARE(f.Dialog.trcCmp->value(), 74);
    // A fresh file has all four boxes checked, so BMP is on and JPG may go off; a second click
    // brings it and the controls back.
    QTest::mouseClick(f.Dialog.ckJpg, Qt::LeftButton); // BMP is checked: JPG goes off
    QVERIFY(!f.Dialog.spedCmp->isEnabled());
    QVERIFY(!f.Dialog.trcCmp->isEnabled());
    QTest::mouseClick(f.Dialog.ckJpg, Qt::LeftButton);
    QVERIFY(f.Dialog.trcCmp->isEnabled());
}

// The values are written after the first show, so the second show reads them. jpgCmp 500 is
// clamped to 100, while priority 9 and simultaneousJobs -1 fall back to index 1 and index 0.
void TPreferenceTest::wrongStoredValues() {
    TPreferenceFixture f;
    f.Show();
    f.Settings.WriteString("settings", "jpgCmp", "500");
    f.Settings.WriteString("settings", "priority", "9");
    f.Settings.WriteString("settings", "simultaneousJobs", "-1");
    f.Settings.WriteString("settings", "snapJpg", "2");
    f.Settings.WriteString("settings", "snapSmallSize", "5");
    // Unchecking first shows that snapSmallSize 5 leaves the box as it was rather than resetting
    // it.
    f.Dialog.ckSmallSize->setChecked(false);
    f.Show();
    QCOMPARE(f.Dialog.spedCmp->value(), 100);
    QCOMPARE(f.Dialog.trcCmp->value(), 100);
    QCOMPARE(f.Dialog.PriorityIndex(), 1);
    QCOMPARE(f.Dialog.cmbSimultaneousJobs->currentIndex(), 0);
    // A value other than 1 leaves a box as it was; the quality controls need "snapJpg" 1.
    QVERIFY(f.Dialog.ckJpg->isChecked());
    QVERIFY(!f.Dialog.ckSmallSize->isChecked());
    QVERIFY(!f.Dialog.spedCmp->isEnabled());
}

// $HOME, $TEMP and $USER in these columns are expanded by browse, so the rows can name folders
// made only at run time.
void TPreferenceTest::browse_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("stored"); // empty: unchanged
    // An empty choice stands for a cancelled chooser: no message, and the folder stays as it was.
    QTest::newRow("cancelled") << ""
                               << ""
                               << "";
    QTest::newRow("too short") << "/ab"
                               << "The path /ab is not a valid directory."
                               << "";
    QTest::newRow("writable") << "$TEMP"
                              << ""
                              << "$TEMP";
    // After the warning, the stored folder is the default one below the home, not the snaps folder
    // that was there before.
    QTest::newRow("not writable")
        << "$TEMP/missing"
        << "You login as $USER .You don't have permission to write to directory:$TEMP/missing"
        << "$HOME/videoconverter";
}

void TPreferenceTest::browse() {
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    QFETCH(QString, stored);
    TPreferenceFixture f;
    // A real, writable folder for $TEMP that is removed when the test ends.
    QTemporaryDir temp;
    const auto expand = [&](QString text) {
        return text.replace(QStringLiteral("$HOME"), f.Folders.Home())
            .replace(QStringLiteral("$TEMP"), temp.path())
            .replace(QStringLiteral("$USER"),
                     QString::fromStdString(TGlobalObject::LoginUserName()).trimmed());
    };
    // An existing folder is stored, so the text before Browse is known and differs from the
    // default.
    QDir().mkpath(f.Folders.Home() + QStringLiteral("/snaps"));
    f.Settings.WriteString("settings", "SnapOutPutDir",
                           (f.Folders.Home() + QStringLiteral("/snaps")).toStdString());
    f.Show();
    const QString before = f.Dialog.edtSnapDirectory->text();
    int chooserShown = 0;
    // Replacing the chooser avoids a real dialog. The counter proves that Browse asks exactly
    // once.
    f.Dialog.ChooseFolder = [&] {
        ++chooserShown;
        return expand(chosen).toStdString();
    };
    // Clearing the recorder leaves only the messages Browse raises.
    Recorder().Clear();
    QTest::mouseClick(f.Dialog.btnBrows, Qt::LeftButton);
    QCOMPARE(chooserShown, 1);
    QCOMPARE(RecordedMessageTexts(), message.isEmpty() ? QStringList() : QStringList{expand(message)});
    if (!message.isEmpty())
        QCOMPARE(QString::fromStdString(Recorder().Messages[0].Caption), QStringLiteral("Warning"));
    // Rows with an empty stored column expect the text shown before Browse.
    const QString expected = stored.isEmpty() ? before : expand(stored);
    QCOMPARE(f.Dialog.edtSnapDirectory->text(), expected);
    // A folder taken is written at once: Cancel does not undo it.
    QTest::mouseClick(f.Dialog.btnCancel, Qt::LeftButton);
    QCOMPARE(QString::fromStdString(f.Settings.ReadString("settings", "SnapOutPutDir", "")), expected);
}

void TPreferenceTest::openShowsTheStoredFolder() {
    TPreferenceFixture f;
    f.Show();
    Recorder().Clear();
    // Open hands the folder to the recorder, which records it instead of opening it.
    QTest::mouseClick(f.Dialog.btnOpen, Qt::LeftButton);
    QCOMPARE(Recorder().Opened,
             (std::vector<std::string>{(f.Folders.Home() + "/videoconverter").toStdString()}));
}

// Ok must write each key in the exact spelling below; the section's key list is searched with
// std::find, so a different letter case fails the check.
void TPreferenceTest::okWritesEveryKeyInItsLetterCase() {
    TPreferenceFixture f;
    // A settings file without the two keys, and a folder the show need not replace.
    const QString snaps = f.Folders.Home() + QStringLiteral("/snaps");
    QDir().mkpath(snaps);
    // With the key gone, Browse writes it. Deleting it again after Browse leaves only Ok's write
    // to be found.
    f.Settings.DeleteKey("settings", "SnapOutPutDir");
    f.Show();
    f.Dialog.ChooseFolder = [&] { return snaps.toStdString(); };
    QTest::mouseClick(f.Dialog.btnBrows, Qt::LeftButton);
    f.Settings.DeleteKey("settings", "SnapOutPutDir");
    // Both partners are checked in a fresh file, so these clicks turn Small Size and JPG off; the
    // file then holds 0 for them and 1 for BMP.
    QTest::mouseClick(f.Dialog.ckSmallSize, Qt::LeftButton);
    QTest::mouseClick(f.Dialog.ckJpg, Qt::LeftButton);
    // The spin box is disabled once JPG is off, yet setValue still changes it, and Ok stores 55.
    f.Dialog.spedCmp->setValue(55);
    f.Dialog.SetPriorityIndex(3);
    f.Dialog.cmbSimultaneousJobs->setCurrentIndex(2);
    QTest::mouseClick(f.Dialog.btnOk, Qt::LeftButton);
    // Ok closes the dialog after writing.
    QVERIFY(!f.Dialog.isVisible());

    const std::vector<std::string> keys = f.Settings.ReadSection("settings");
    for (const char* key : {"snapOutPutDir", "priority", "snapBmp", "snapJpg", "snapFullSize",
                            "snapSmallSize", "jpgCmp", "simultaneousJobs"})
        QVERIFY2(std::find(keys.begin(), keys.end(), key) != keys.end(), key);
    const auto value = [&](const char* key) { return f.Settings.ReadString("settings", key, "?"); };
    QCOMPARE(QString::fromStdString(value("snapOutPutDir")), snaps);
    QCOMPARE(value("snapSmallSize"), std::string("0"));
    QCOMPARE(value("snapJpg"), std::string("0"));
    QCOMPARE(value("snapBmp"), std::string("1"));
    QCOMPARE(value("jpgCmp"), std::string("55"));
    QCOMPARE(value("priority"), std::string("3"));
    QCOMPARE(value("simultaneousJobs"), std::string("2"));

    // The next show reads them back through "SnapOutPutDir" and "Priority".
    f.Dialog.SetPriorityIndex(0);
    f.Dialog.edtSnapDirectory->clear();
    f.Show();
    QCOMPARE(f.Dialog.edtSnapDirectory->text(), snaps);
    QCOMPARE(f.Dialog.PriorityIndex(), 3);
    QCOMPARE(f.Dialog.cmbSimultaneousJobs->currentIndex(), 2);
    QCOMPARE(f.Dialog.spedCmp->value(), 55);
    QCOMPARE(f.Checked(), (std::vector<bool>{true, false, true, false}));
}

// Nothing is clicked but Cancel, so a fresh file must still lack the keys that Ok would add.
void TPreferenceTest::cancelWritesNothing() {
    TPreferenceFixture f;
    f.Show();
    f.Dialog.SetPriorityIndex(0);
    f.Dialog.spedCmp->setValue(12);
    QTest::mouseClick(f.Dialog.btnCancel, Qt::LeftButton);
    QVERIFY(!f.Settings.ValueExists("settings", "priority"));
    QVERIFY(!f.Settings.ValueExists("settings", "jpgCmp"));
}

// The menu button's click may block in the dialog's own loop. The zero-delay timer runs inside
// that loop, records whether the dialog is visible and clicks Cancel so the click returns.
void TPreferenceTest::preferenceButtonShowsTheDialog() {
    TPreferenceFixture f;
    f.Window->show();
    bool shown = false;
    QTimer::singleShot(0, [&] {
        shown = f.Dialog.isVisible();
        f.Dialog.btnCancel->click();
    });
    QTest::mouseClick(f.Window->menubtnPreference, Qt::LeftButton);
    QVERIFY(shown);
    // The main window hands out the same dialog object each time.
    QCOMPARE(&f.Window->PreferenceDialog(), &f.Dialog);
}

REGISTER_APP_TEST(TPreferenceTest);
#include "PreferenceTest.moc"
