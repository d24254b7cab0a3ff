// What the interface tests share: a fresh home and settings folder per test, and recorders in place of
// the message boxes and the folder opening.
#pragma once

#include "InterfaceServices.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

class TfrmMain;

struct TShownMessage {
    std::string Caption;
    std::string Text;
    TMessageKind Kind;
};

class QWidget;

// The names of the window's shown labels, buttons and combos narrower than their text needs.
QStringList ClippedControls(const QWidget* window);

// Records every service call; questions get the prepared answer.
struct TServiceRecorder {
    std::vector<TShownMessage> Messages;
    std::vector<std::string> Questions;
    std::vector<std::string> Opened;
    std::vector<std::string> Choices; // texts shown with a row of buttons
    bool Answer = true;
    int ChoiceAnswer = -1;

    void Install();
    void Clear();
    std::vector<std::string> Texts() const;
};

TServiceRecorder& Recorder();
// The texts of the recorded messages.
QStringList RecordedMessageTexts();
// The snapshot pictures in a folder, by name.
QStringList SnapshotFiles(const QString& folder);

// HOME and XDG_CONFIG_HOME point into a new temporary folder for the lifetime of the object.
class TFreshFolders {
  public:
    TFreshFolders();
    ~TFreshFolders();
    QString Home() const;
    QString Config() const;
    // The settings file the program uses under these folders.
    std::string SettingsFile() const;

  private:
    QTemporaryDir dir_;
    QByteArray oldHome_;
    QByteArray oldConfig_;
};

// A shown main window with the disc imported; Start converts into the home folder's "out" folder.
std::unique_ptr<TfrmMain> ShownWindowWithDisc(const TFreshFolders& folders, const std::string& disc);

// Presses Start and waits until the row's job reports "100%" in its progress column; false when it does
// not within two minutes.
bool RunBatch(TfrmMain& window, int row);
