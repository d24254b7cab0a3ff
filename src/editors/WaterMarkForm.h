// TfrmWaterMark: lays text and picture marks over the video of a source row (played with its audio and
// subtitle, in its shape on screen) and chooses the seconds in which each is shown; the Effect page sets the
// picture adjustments, previewed at once. Ok stores the marks and the adjustments in the row.
#pragma once

#include "Bitmap.h"
#include "LvFilesRecord.h"
#include "TextRenderer.h"
#include "VUZivozo.h"

#include <QDialog>
#include <QImage>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTabWidget;
class QLineEdit;
class QPushButton;
class QSlider;
class TBitmapLayer;
class TPlayerHost;
class TWmEffectPage;
class TWmMarksPage;
class TWmPlacementPanel;
class TWmPreviewPanel;

// The editor's entry behind one list item: the mark and the layer that shows it (owned by the view).
struct TWmItemRec : TWmRec {
    TBitmapLayer* MarkLayer = nullptr;
};

class TfrmWaterMark : public QDialog {
  public:
    static constexpr int ClientWidth = 780;
    static constexpr int ClientHeight = 595;

    // The row may be null (an empty source list): the editor then shows nothing to edit.
    TfrmWaterMark(TlvFilesRecord* row, std::string driveRoot, QWidget* parent = nullptr);
    ~TfrmWaterMark() override;

    TWmPreviewPanel* Preview;
    TWmPlacementPanel* Placement;
    QTabWidget* pgcWaterMark;
    TWmMarksPage* Marks;
    TWmEffectPage* Effect;
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // Asks for a picture file; empty when the user cancels. Replaceable (tests).
    std::function<QString()> ChooseImageFile;

    TVUZivozo& Player();
    TPlayerHost& Host() { return *host_; }
    bool SeekDragging = false;

    // The source opened: its duration (microseconds) and frame size; rebuilds the entries from the row.
    void VUZivozoFileOpen(int64_t duration, int frameWidth, int frameHeight);
    // The preview hook, on the player's video thread: the frame and its time in microseconds.
    void VUZivozoHook(TBitmap& frame, int64_t pts);
    void VUZivozoPosition(int64_t pts);
    void VUZivozoState(TPlayState state);
    // A picture the player shows (the hook's work on it included) and where its display shows it, on the
    // interface thread.
    void PreviewPicture(const QImage& picture, const QRect& shown);
    void spdBtnPlayClick();
    void spdBtnPauseClick();

    void lsboxClick();
    void btnAddTextClick();
    void btnAddImageClick();
    void btnDeleteClick();
    void btnUpClick();
    void btnDownClick();
    void btnOkClick();
    void btnCancelClick();
    void btnResetClick();
    void btnHelpClick();

    const std::vector<std::unique_ptr<TWmItemRec>>& Items() const { return items_; }
    TBitmapLayer* SelectedLayer() const;
    int64_t SourceDuration() const { return sourceDuration_; }

  protected:
    void showEvent(QShowEvent* event) override;
    // Enter and Escape in the in-place text editor end the editing only.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Every way of closing ends here.
    void done(int result) override;

  private:
    void createControls();
    void connectControls();
    void connectPlayer();
    void openSource();
    void setHook(bool on);
    void seekBarReleased();
    void presetTextControls();
    void setCaption();
    void rebuildEntries();
    void addEntry(std::unique_ptr<TWmItemRec> item, const QString& caption);
    void selectLayer(TBitmapLayer* layer);
    void selectEntry(int index);
    TWmItemRec* selectedItem() const;
    int indexOfLayer(const TBitmapLayer* layer) const;
    void setTextControlsEnabled(bool enabled);
    void loadTextControls(const TWmItemRec& item);
    TWmFont controlsFont(const TWmItemRec* styleFrom) const;
    QImage textImage(const std::string& text, const TWmFont& font, std::optional<QColor> background,
                     QSize box = {});
    // The background colour box's colour when the mark has a background.
    std::optional<QColor> controlsBackground(bool hasBackground) const;
    void rebuildTextLayer();
    void changeText(const std::function<void(TWmItemRec&)>& change);
    void layerChangedByMouse();
    void trcTextHorizChange();
    void trcTextVertChange();
    // Moves the selected layer's left or top edge to the track bar's value.
    void positionChanged(QSlider* track, QLineEdit* shown, Qt::Orientation edge);
    void trcTextTranChange();
    void trcRangeChange();
    void showInPlaceEditor();
    void edt1Change();
    void swapEntries(int from, int to);
    void publishEntries();
    void adjustmentsChanged();
    // The last frame again with the adjustments as they are now (the player may be paused).
    void showAdjustedFrame();
    void showFrame(const QImage& frame, const std::vector<bool>& due);
    void closeDuties();

    TlvFilesRecord* row_;
    std::string driveRoot_;
    std::vector<std::unique_ptr<TWmItemRec>> items_;
    TTextRenderer text_;
    int64_t sourceDuration_ = 0;
    bool sourceOpened_ = false;
    bool shown_ = false;
    bool closed_ = false;
    bool loadingControls_ = false;

    // Between the interface thread and the preview hook: the entries' seconds and the adjustments.
    std::mutex MarksBusy;
    std::vector<std::pair<int32_t, int32_t>> entrySeconds_;
    std::atomic<int32_t> brightness_{255};
    std::atomic<int32_t> contrast_{0};
    std::atomic<int32_t> saturation_{255};
    std::atomic<int32_t> exposure_{0};
    std::vector<bool> due_; // the entries due at the last hooked frame
    std::atomic<bool> hook_{false};
    // The last hooked frame as decoded, before the crop's outline and the adjustments.
    std::mutex frameLock_;
    TBitmap decoded_;

    std::unique_ptr<TPlayerHost> host_;
};

// "Water Mark - " and the source's name, shortened to its first 50 characters, ".." and its extension when
// it has 56 characters or more; "Water Mark" without a name.
QString WaterMarkCaption(const QString& sourceName);
