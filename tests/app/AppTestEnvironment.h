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

struct TShownMessage {
    std::string Caption;
    std::string Text;
    TMessageKind Kind;
};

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
