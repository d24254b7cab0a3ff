/*
 * Ties a read-only caption edit and a drop button to a TFormatListBox that floats in the edit's
 * window. Build fills the list from the catalogue and the stored group states, and open and place
 * select the stored caption and put the list above or below the edit. Choosing an entry makes the
 * main window's picker write the format choice and the dialog's picker change only its pending
 * caption and code; either then closes the list and emits FormatChosen. An application-wide event
 * filter turns presses on the edit into clicks and closes the list on presses elsewhere.
 */
#include "FormatPicker.h"

#include "IniFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMouseEvent>

namespace {
// Tallest list when it opens above the main window's edit, and below the settings dialog's edit.
constexpr int mainOpenHeight = 422;
// For example, 30 lines would need 620 pixels, so the list gets 422 above the main window's edit
// or 247 below the dialog's.
constexpr int dialogOpenHeight = 247;
// First positions of a group listed when the picker is built.
constexpr int buildPositions = 31;
} // namespace

TFormatPicker::TFormatPicker(TFormatPickerKind kind, QLineEdit* captionEdit, QAbstractButton* dropButton)
    : QObject(captionEdit), kind_(kind), edit_(captionEdit), button_(dropButton),
      list_(new TFormatListBox(captionEdit->window())) {
    list_->hide();
    edit_->setReadOnly(true);
    // The edit takes neither focus nor typing; its presses reach edt1Click and edt1DblClick
    // through eventFilter.
    edit_->setFocusPolicy(Qt::NoFocus);
    edit_->setCursor(Qt::ArrowCursor);
    connect(button_, &QAbstractButton::clicked, this, &TFormatPicker::imgbtn1Click);
    connect(list_, &TFormatListBox::EntryPressed, this, &TFormatPicker::lst1EntryPressed);
    // Folding changes the line count, so an open list is resized and moved again.
    connect(list_, &TFormatListBox::GroupToggled, this, [this] {
        if (IsOpen()) place();
    });
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) Close();
    });
    // Needed to see presses on every widget; the destructor removes the filter again.
    qApp->installEventFilter(this);
}

TFormatPicker::~TFormatPicker() {
    qApp->removeEventFilter(this);
}

void TFormatPicker::Build() {
    TIniFile settings(settingsFile_);
    list_->hide();
    list_->clear();
    for (int group = 0; group < FormatGroupCount; ++group) {
        bool collapsed = ReadGroupCollapsed(settings, group);
        list_->AppendLine(GroupHeadingLine(group, collapsed));
        // A heading stored as expanded gets its first buildPositions entries; a folded one gets
        // none until ExpandGroup adds them.
        if (!collapsed)
            for (const TFormatLine& line : GroupEntryLines(group, buildPositions))
                list_->AppendLine(line);
    }
    if (kind_ == pkMainWindow) {
        int lines = list_->count();
        // For example, 10 lines give a height of 220, and from 19 lines on the height is 379.
        // place sets the height again on every open.
        list_->resize(list_->width(), lines * TFormatListBox::ItemHeight < 380
                                          ? (lines + 1) * TFormatListBox::ItemHeight
                                          : 379);
    }
    QString caption = storedCaption();
    edit_->setText(caption);
    selectCaption(caption);
}

QString TFormatPicker::storedCaption() const {
    // The dialog's caption is the pending one, which is not yet written; the main window reads the
    // stored format name.
    if (kind_ == pkSettingsDialog) return pendingCaption_;
    return QString::fromStdString(ReadFormatName(TIniFile(settingsFile_)));
}

void TFormatPicker::selectCaption(const QString& caption) {
    // A caption that is not found, an empty one included, leaves no row current and none selected.
    int row = list_->FindCaption(caption.trimmed());
    if (row < 0) {
        list_->setCurrentRow(-1);
        list_->clearSelection();
    } else {
        list_->setCurrentRow(row);
    }
}

void TFormatPicker::SaveGroupStates() {
    TIniFile settings(settingsFile_);
    for (int row = 0; row < list_->count(); ++row) {
        TItemInfo info = list_->Info(row);
        // Each state is written under its heading's group index, so every group with a heading
        // line gets its state stored.
        if (info.IsGroup) WriteGroupCollapsed(settings, info.Code, info.Collapsed);
    }
}

bool TFormatPicker::IsOpen() const {
    return list_->isVisible();
}

void TFormatPicker::Close() {
    list_->hide();
}

void TFormatPicker::SetPending(const QString& caption, int code) {
    pendingCaption_ = caption;
    pendingCode_ = code;
}

void TFormatPicker::edt1Click() {
    if (IsOpen())
        Close();
    else
        open(ogEditClick);
}

void TFormatPicker::edt1DblClick() {
    // The first click of the pair has already opened the list.
    if (!IsOpen()) open(ogDoubleClick);
}

void TFormatPicker::imgbtn1Click() {
    if (IsOpen())
        Close();
    else
        open(ogButton);
}

void TFormatPicker::open(TOpenGesture gesture) {
    QString caption = storedCaption();
    // A click on the main window's edit leaves the edit's text alone; every other way of opening
    // first shows the stored caption.
    if (gesture != ogEditClick || kind_ == pkSettingsDialog) edit_->setText(caption);
    selectCaption(caption);
    place();
    list_->show();
    list_->raise();
    // The list takes the focus so that the arrow keys, Return and Escape reach its keyPressEvent.
    list_->setFocus();
    if (QListWidgetItem* current = list_->currentItem()) {
        list_->scrollToItem(current);
        if (gesture == ogEditClick && kind_ == pkMainWindow)
            QCursor::setPos(list_->viewport()->mapToGlobal(list_->visualItemRect(current).center()));
    }
}

void TFormatPicker::place() {
    const int lines = list_->count();
    const int limit = kind_ == pkMainWindow ? mainOpenHeight : dialogOpenHeight;
    // One spare line beyond the count, limited by the picker kind's height.
    const int height = std::min(limit, lines * TFormatListBox::ItemHeight + TFormatListBox::ItemHeight);
    // The list is a child of the window, so the edit's position is mapped into window coordinates.
    const QPoint editPos = edit_->mapTo(edit_->window(), QPoint(0, 0));
    const int top = kind_ == pkMainWindow ? editPos.y() - height : editPos.y() + edit_->height();
    list_->setGeometry(editPos.x(), top, edit_->width(), height);
}

void TFormatPicker::lst1EntryPressed(int row) {
    const TItemInfo info = list_->Info(row);
    if (!info.IsEntry) return;
    const QString caption = list_->item(row)->text();
    if (kind_ == pkMainWindow) {
        TIniFile settings(settingsFile_);
        // The main window's choice is written before FormatChosen is emitted.
        WriteFormatChoice(settings, caption.toStdString(), info.Code);
    } else {
        SetPending(caption, info.Code);
    }
    edit_->setText(caption);
    Close();
    emit FormatChosen(caption, info.Code);
}

bool TFormatPicker::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Only left-button presses and double clicks matter here; every other event passes on
    // unchanged.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    if (watched == edit_) {
        if (type == QEvent::MouseButtonPress)
            edt1Click();
        else
            edt1DblClick();
        // The event is consumed, so the read-only edit itself never handles the press.
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !IsOpen() || type != QEvent::MouseButtonPress) return false;
    // Presses in the list or on the drop button are left alone, so the button's own click toggles
    // the list instead of the list being closed first and reopened.
    if (widget == list_ || list_->isAncestorOf(widget) || widget == button_) return false;
    Close();
    // The press still goes on to its widget after the list closes.
    return false;
}
