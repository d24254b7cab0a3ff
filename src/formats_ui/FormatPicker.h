// The format picker: the read-only caption edit "edt1", its drop button "imgbtn1" and the list "lst1"
// that opens over the window. The main window and the settings dialog each own one; they differ in
// where the list opens and in what choosing an entry does.
#pragma once

#include "FormatListBox.h"

#include <QObject>
#include <QPointer>
#include <string>

class QAbstractButton;
class QLineEdit;

enum TFormatPickerKind {
    pkMainWindow,    // opens above the edit; choosing writes "FormatName" and "FormatCode"
    pkSettingsDialog // opens below the edit; choosing changes the pending format only
};

class TFormatPicker : public QObject {
    Q_OBJECT
  public:
    TFormatPicker(TFormatPickerKind kind, QLineEdit* captionEdit, QAbstractButton* dropButton);
    ~TFormatPicker() override;

    void SetSettingsFile(const std::string& fileName) { settingsFile_ = fileName; }
    TFormatListBox* List() const { return list_; }
    TFormatPickerKind Kind() const { return kind_; }

    // Fills the list from the catalogue and the stored group states, and shows the caption.
    void Build();
    // Writes every heading's state to section "lstformat".
    void SaveGroupStates();

    bool IsOpen() const;
    void Close();
    // The user's gestures on the caption edit and the drop button.
    void edt1Click();
    void edt1DblClick();
    void imgbtn1Click();

    // The settings dialog's format being edited.
    QString PendingCaption() const { return pendingCaption_; }
    int PendingCode() const { return pendingCode_; }
    void SetPending(const QString& caption, int code);

  signals:
    // An entry was chosen (after the settings were written, for the main window's picker).
    void FormatChosen(const QString& caption, int code);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    enum TOpenGesture { ogEditClick, ogDoubleClick, ogButton };
    void open(TOpenGesture gesture);
    void place();
    void selectCaption(const QString& caption);
    void lst1EntryPressed(int row);
    QString storedCaption() const;

    TFormatPickerKind kind_;
    QPointer<QLineEdit> edit_;
    QPointer<QAbstractButton> button_;
    TFormatListBox* list_;
    std::string settingsFile_;
    QString pendingCaption_;
    int pendingCode_ = DefaultFormatCode;
};
