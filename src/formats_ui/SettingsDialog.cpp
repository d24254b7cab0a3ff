/*
 * Edits the encoding settings of one output format. The dialog's TFormatPicker holds the pending
 * format caption and code. LoadFormat fills each combo from the profile file's lists for that code
 * and selects what the user's settings section holds; choosing a different format in the picker
 * reloads them. The editable combos are checked through the event filter: character keys as they
 * are typed, the whole value on leaving the field, and the focused field again on OK. btnOkClick
 * gathers every key and value first, then writes them into the format's section, saves the
 * picker's group states and the format choice, emits FormatSaved and accepts.
 */
#include "SettingsDialog.h"

#include "AssembleOptions.h"
#include "FormatCatalogue.h"
#include "FormatPicker.h"
#include "IniFile.h"
#include "InterfaceServices.h"
#include "NumberText.h"
#include "SkinItemDelegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace {

constexpr int comboWidth = 110; // the narrowest a list of the dialog gets

// One row of the combo table: the member to set, the object name, the label, whether typing is
// allowed, and the group and grid cell. The same table builds the controls and later lets
// enableGroup find a group's combos.
struct TComboPlace {
    QComboBox* TfrmSettings::*Member;
    const char* Name;
    const char* Label;
    bool Editable;
    bool Video; // in the video group, else the audio group
    int Column; // 0 left, 1 right
    int Row;
};

// The combos of the two groups.
constexpr TComboPlace comboPlaces[] = {
    {&TfrmSettings::cmbVideoSize, "cmbVideoSize", "Frame Size:", true, true, 0, 0},
    {&TfrmSettings::cmbVideoEncoder, "cmbVideoEncoder", "Encoder:", false, true, 1, 0},
    {&TfrmSettings::cmbVideoBitRate, "cmbVideoBitRate", "BitRate (Kbps):", true, true, 0, 1},
    {&TfrmSettings::cmbFrameRate, "cmbFrameRate", "FrameRate (Fps):", false, true, 1, 1},
    {&TfrmSettings::cmbZoom, "cmbZoom", "Zoom:", false, true, 0, 2},
    {&TfrmSettings::cmbQuality, "cmbQuality", "Quality (CRF):", false, true, 0, 3},
    {&TfrmSettings::cmbSpeed, "cmbSpeed", "Speed:", false, true, 1, 3},
    {&TfrmSettings::cmbSamplerate, "cmbSamplerate", "SampleRate (Hz):", true, false, 0, 0},
    {&TfrmSettings::cmbAudioEncoder, "cmbAudioEncoder", "Encoder:", false, false, 1, 0},
    {&TfrmSettings::cmbChannel, "cmbChannel", "Channel:", false, false, 0, 1},
    {&TfrmSettings::cmbAudioBitRate, "cmbAudioBitRate", "BitRate (Kbps):", true, false, 1, 1},
    {&TfrmSettings::cmbVolume, "cmbVolume", "Volume:", false, false, 0, 2},
};

// Lists whose choice may be a typed text, with the text assumed when none is stored.
constexpr std::pair<TProfileList, const char*> typedTextDefaults[] = {
    {plVideoSize, "320x240"}, {plVideoBitRate, "800"}, {plFrameRate, "25"},
    {plSampleRate, "44100"},  {plAudioBitRate, "96"},
};

// The stored values in the order of cmbZoom's items: Full screen, Letterbox, Pan and Scan.
constexpr const char* zoomValues[] = {"full", "lbox", "pan"};

// Profile values copied into the user's section when the H.264 encoder is chosen, with the least
// value each may take (the bit-exact flag is copied when it reads "true").
constexpr std::pair<const char*, int> x264Extras[] = {
    {"paraMaxBitrate", 1}, {"paraBufferSize", 1}, {"paraLevel", 1},
    {"paraQscale", 1},     {"paraGop", 1},        {"paraCoder", 0},
};

const char* const inputError = "Input Error!";

void setComboText(QComboBox* combo, const QString& text) {
    // An editable combo shows the text as given. A fixed one selects the item with exactly that
    // text, or none when no item matches.
    if (combo->isEditable())
        combo->setEditText(text);
    else
        combo->setCurrentIndex(combo->findText(text, Qt::MatchExactly));
}

bool isDigitKey(const QString& text) {
    return text.size() == 1 && text[0] >= '0' && text[0] <= '9';
}

// A key that types a character (as opposed to movement, deletion, confirmation and shortcuts).
bool typesCharacter(const QKeyEvent* event) {
    // Shift is not among these, so upper-case letters still count as typing; Ctrl, Alt and Meta
    // combinations go on to the combo.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = event->text();
    return text.size() == 1 && text[0].isPrint();
}

struct TSetting {
    std::string Key;
    std::string Value;
};

} // namespace

TfrmSettings::TfrmSettings(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    createControls();
    setMinimumSize(DialogWidth, DialogHeight);
    resize(DialogWidth, DialogHeight);
}

void TfrmSettings::createControls() {
    // Laid out, so that every control is as wide as its longest text needs.
    auto* formatLabel = new QLabel(QStringLiteral("Output Format:"), this);
    edt1 = new QLineEdit(this);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setMinimumWidth(330);
    imgbtn1 = new QToolButton(this);
    imgbtn1->setObjectName(QStringLiteral("imgbtn1"));
    imgbtn1->setFixedSize(22, 22);
    imgbtn1->setArrowType(Qt::DownArrow);
    FormatPicker = new TFormatPicker(pkSettingsDialog, edt1, imgbtn1);
    FormatPicker->List()->setObjectName(QStringLiteral("lst1"));
    // Picking the format that is already loaded keeps the edits in the fields; picking a different
    // one reloads.
    connect(FormatPicker, &TFormatPicker::FormatChosen, this, [this] {
        // The format already shown keeps what the user changed in it.
        if (PendingCode() != loadedCode_) LoadFormat(lrPickerChange);
    });
    auto* formatRow = new QHBoxLayout;
    formatRow->setSpacing(0);
    formatRow->addWidget(formatLabel);
    formatRow->addSpacing(8);
    formatRow->addWidget(edt1, 1);
    formatRow->addWidget(imgbtn1);

    grpVideo = new QGroupBox(QStringLiteral("Video Options"), this);
    grpVideo->setObjectName(QStringLiteral("grpVideo"));
    grpAudio = new QGroupBox(QStringLiteral("Audio Options"), this);
    grpAudio->setObjectName(QStringLiteral("grpAudio"));
    auto* videoGrid = new QGridLayout(grpVideo);
    auto* audioGrid = new QGridLayout(grpAudio);
    for (QGridLayout* grid : {videoGrid, audioGrid}) {
        // Grid columns 0 and 2 hold the labels and columns 1 and 3 the combos, which take the
        // spare width.
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        grid->setHorizontalSpacing(6);
    }

    for (const TComboPlace& place : comboPlaces) {
        QGroupBox* group = place.Video ? grpVideo : grpAudio;
        QGridLayout* grid = place.Video ? videoGrid : audioGrid;
        auto* label = new QLabel(QString::fromLatin1(place.Label), group);
        label->setObjectName(QString::fromLatin1(place.Name) + QStringLiteral("Label"));
        auto* combo = new QComboBox(group);
        combo->setObjectName(QString::fromLatin1(place.Name));
        combo->setEditable(place.Editable);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        combo->setMinimumWidth(comboWidth);
        if (place.Editable) combo->setCompleter(nullptr); // a typed value stays as typed
        combo->setItemDelegate(new TSkinItemDelegate(combo));
        label->setBuddy(combo);
        if (place.Column == 1) label->setContentsMargins(8, 0, 0, 0); // room between the two columns
        grid->addWidget(label, place.Row, place.Column * 2);
        grid->addWidget(combo, place.Row, place.Column * 2 + 1);
        // Stores the combo into the member named by the table row, such as cmbVideoSize.
        this->*place.Member = combo;
        // Only the editable combos are filtered, for the key checks and for validation on leaving
        // the field.
        if (place.Editable) combo->installEventFilter(this);
    }
    cmbZoom->addItems(
        {QStringLiteral("Full screen"), QStringLiteral("Letterbox"), QStringLiteral("Pan and Scan")});
    chkDoubleRate = new QCheckBox(QStringLiteral("Double rate"), grpVideo);
    chkDoubleRate->setObjectName(QStringLiteral("chkDoubleRate"));
    chkDoubleRate->setToolTip(
        QStringLiteral("Interlaced video at one picture per field (59.94 or 50 a second)"));
    videoGrid->addWidget(chkDoubleRate, 2, 3);

    // LoadFormat and btnDefaultClick pair combos_[i] with TProfileList value i, so this order has
    // to follow that enumeration. cmbZoom is not included, since its items are fixed above.
    combos_ = {cmbVideoSize,    cmbVideoBitRate, cmbFrameRate,    cmbVideoEncoder,
               cmbAudioBitRate, cmbSamplerate,   cmbAudioEncoder, cmbChannel,
               cmbVolume,       cmbQuality,      cmbSpeed};

    const auto makeButton = [this](const char* name, const char* caption) {
        auto* button = new QPushButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        return button;
    };
    btnDefault = makeButton("btnDefault", "&Default");
    btnOk = makeButton("btnOk", "&Ok");
    btnCancel = makeButton("btnCancel", "&Cancel");
    connect(btnDefault, &QPushButton::clicked, this, [this] { btnDefaultClick(); });
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(btnDefault);
    buttonRow->addStretch();
    buttonRow->addWidget(btnOk);
    buttonRow->addWidget(btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->addLayout(formatRow);
    layout->addWidget(grpVideo);
    layout->addWidget(grpAudio);
    layout->addStretch();
    layout->addLayout(buttonRow);
    // The dialog cannot shrink below what the layout needs.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
}

void TfrmSettings::SetFiles(const std::string& settingsFile, const std::string& profileFile) {
    settingsFile_ = settingsFile;
    profileFile_ = profileFile;
    // The picker reads and writes the same settings file as the dialog.
    FormatPicker->SetSettingsFile(settingsFile);
}

QString TfrmSettings::PendingCaption() const {
    return FormatPicker->PendingCaption();
}

int TfrmSettings::PendingCode() const {
    return FormatPicker->PendingCode();
}

int TfrmSettings::ItemIndexOf(const QComboBox* combo) {
    const int index = combo->currentIndex();
    // An editable combo whose item was typed over gives -1: for example, when the current item is
    // "800" and the field reads "850".
    if (index < 0 || (combo->isEditable() && combo->itemText(index) != combo->currentText())) return -1;
    return index;
}

void TfrmSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only shows the program causes reload the format; a show from the window system, such as a
    // restore, keeps the fields as they are.
    if (!event->spontaneous()) FormShow();
}

void TfrmSettings::FormShow() {
    const TIniFile settings(settingsFile_);
    // The pending format starts as the stored one each time the dialog opens, and the picker is
    // rebuilt from it before the lists are loaded.
    FormatPicker->SetPending(QString::fromStdString(ReadFormatName(settings)), ReadFormatCode(settings));
    FormatPicker->Build();
    LoadFormat(lrShow);
}

void TfrmSettings::LoadFormat(TLoadReason reason) {
    const TIniFile settings(settingsFile_);
    const TIniFile profile(profileFile_);
    const int code = PendingCode();
    const std::string section = FormatSection(code);
    // Remembered so that the picker's FormatChosen handler can tell whether the format changed.
    loadedCode_ = code;

    for (int i = 0; i < plCount; ++i) {
        QComboBox* combo = combos_[i];
        // Signals are blocked while the items are swapped, so no handler sees a half-filled list.
        const QSignalBlocker blocker(combo);
        combo->clear();
        const auto items = ReadProfileList(profile, code, static_cast<TProfileList>(i));
        if (items)
            for (const std::string& item : *items)
                combo->addItem(QString::fromStdString(item));
        // A list the profile does not define for this format is disabled here; a defined but empty
        // list stays enabled.
        combo->setEnabled(items.has_value());
        // The popup shows every item without scrolling, and at least one line.
        combo->setMaxVisibleItems(std::max(1, combo->count()));
    }

    for (int i = 0; i < plCount; ++i) {
        const auto list = static_cast<TProfileList>(i);
        QComboBox* combo = combos_[i];
        const QSignalBlocker blocker(combo);
        const int index = UserFormatIndex(settings, profile, code, list);
        const char* typedDefault = nullptr;
        for (const auto& [typedList, text] : typedTextDefaults)
            if (typedList == list) typedDefault = text;
        // A typed-text list whose stored choice is no item shows the stored text, or the built-in
        // default such as "320x240" when none is stored.
        if (typedDefault && index < 0) {
            setComboText(combo, QString::fromStdString(settings.ReadString(
                                    section, ProfileListKeys(list).ValueKey, typedDefault)));
        } else {
            // An index past the end of the list selects nothing.
            combo->setCurrentIndex(index < combo->count() ? index : -1);
        }
    }

    // The assumed zoom depends on the reason: letterbox when the dialog opens, full screen after
    // another format is picked. A stored value that is not in zoomValues selects no item.
    const std::string zoom = settings.ReadString(section, "paraZoom", reason == lrShow ? "lbox" : "full");
    int zoomIndex = -1;
    for (int i = 0; i < static_cast<int>(std::size(zoomValues)); ++i)
        if (zoom == zoomValues[i]) zoomIndex = i;
    cmbZoom->setCurrentIndex(zoomIndex);
    chkDoubleRate->setChecked(settings.ReadString(section, DoubleRateKey, "0") == "1");

    // A group whose encoder list is empty is disabled as a whole and shown in grey.
    enableGroup(grpVideo, cmbVideoEncoder->count() > 0);
    enableGroup(grpAudio, cmbAudioEncoder->count() > 0);
    showRateOrQuality();
    // After a picker change, an empty audio bit rate list is disabled and its text greyed as well.
    if (reason == lrPickerChange && cmbAudioBitRate->count() == 0) {
        cmbAudioBitRate->setEnabled(false);
        QPalette palette = cmbAudioBitRate->palette();
        palette.setColor(QPalette::Text, QApplication::palette().color(QPalette::Disabled, QPalette::Text));
        cmbAudioBitRate->setPalette(palette);
    }
    // Each list at least as wide as its longest item, so that the layout never cuts one off.
    for (QComboBox* combo : combos_)
        combo->setMinimumWidth(std::max(comboWidth, combo->sizeHint().width()));
}

// A format at constant quality keeps the title's picture: no bit rate, and no zoom into a frame size.
void TfrmSettings::showRateOrQuality() {
    // A format counts as constant quality when its quality list has items.
    const bool quality = cmbQuality->count() > 0;
    for (QComboBox* combo : {cmbQuality, cmbSpeed, cmbVideoBitRate, cmbZoom}) {
        const bool rate = combo == cmbVideoBitRate || combo == cmbZoom;
        // For example, with a quality list, bit rate and zoom have rate equal to quality and are
        // hidden, Quality is shown, and Speed is shown only when it has items. Without a quality
        // list it is the reverse, and Speed is always hidden.
        const bool shown = rate != quality && (combo != cmbSpeed || cmbSpeed->count() > 0);
        combo->setVisible(shown);
        // The labels are found through the "Label" suffix that createControls gives their object
        // names.
        if (QWidget* label = grpVideo->findChild<QWidget*>(combo->objectName() + QStringLiteral("Label")))
            label->setVisible(shown);
    }
}

void TfrmSettings::enableGroup(QGroupBox* group, bool enabled) {
    const QColor text =
        enabled ? QColor(Qt::black) : QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    // The double rate box follows the video group's state.
    if (group == grpVideo) chkDoubleRate->setEnabled(enabled);
    for (const TComboPlace& place : comboPlaces) {
        // Only this group's rows of comboPlaces are changed; for the video group these include
        // cmbZoom, cmbQuality and cmbSpeed.
        if (place.Video != (group == grpVideo)) continue;
        QComboBox* combo = this->*place.Member;
        combo->setEnabled(enabled);
        QPalette palette = combo->palette();
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::ButtonText, text);
        combo->setPalette(palette);
    }
}

bool TfrmSettings::eventFilter(QObject* watched, QEvent* event) {
    auto* combo = qobject_cast<QComboBox*>(watched);
    if (combo && event->type() == QEvent::KeyPress) return filterKey(combo, static_cast<QKeyEvent*>(event));
    // A message box or the combo's own list taking the focus is no leaving of the field.
    if (combo && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) validateField(combo);
    }
    return QDialog::eventFilter(watched, event);
}

bool TfrmSettings::filterKey(QComboBox* combo, QKeyEvent* event) {
    // Movement, deletion, confirmation and shortcut keys always pass.
    if (!typesCharacter(event)) return false;
    const QString text = event->text();
    if (combo == cmbVideoSize) {
        const QString field = combo->currentText();
        // The frame size takes digits and one "x", and an empty field takes any first character;
        // anything else beeps and is swallowed.
        if (field.isEmpty() || isDigitKey(text) || (text == QStringLiteral("x") && !field.contains('x')))
            return false;
        QApplication::beep();
        return true;
    }
    if (isDigitKey(text)) return false;
    ShowMessage("Warning", "Please enter numerical.");
    QApplication::beep();
    return true;
}

void TfrmSettings::rejectValue(QComboBox* combo, const std::string& message) {
    ShowMessage("Warning", message);
    // The field falls back to its second item when the list has at least two; otherwise the
    // rejected text stays.
    if (combo->count() > 1) combo->setCurrentIndex(1);
}

bool TfrmSettings::validateField(QComboBox* combo) {
    // While one check is showing its message, the focus changes this causes do not start another
    // check. Disabled fields always pass.
    if (validating_ || !combo->isEnabled()) return true;
    validating_ = true;
    const std::string text = combo->currentText().toStdString();
    // The rate fields accept only this exact lower-case text; the frame size check accepts "as
    // source" in any case, even within other text.
    const bool asSource = text == "as source";
    bool valid = true;
    const auto reject = [&](const char* message) {
        rejectValue(combo, message);
        valid = false;
    };
    if (combo == cmbVideoSize) {
        valid = validateFrameSize();
    } else if (combo == cmbVideoBitRate) {
        if (!IsIntegerText(text) && !asSource) reject("Video BitRate is not a valid value!");
    } else if (combo == cmbAudioBitRate) {
        // An audio bit rate may have a fraction, such as "96.5", while the video bit rate and the
        // sample rate must be whole numbers.
        if (!IsNumberText(text) && !asSource) reject("Audio BitRate is not a valid value!");
    } else if (combo == cmbSamplerate) {
        if (!IsIntegerText(text) && !asSource) reject("Audio SampleRate is not a valid value!");
    }
    validating_ = false;
    return valid;
}

bool TfrmSettings::validateFrameSize() {
    const QString text = cmbVideoSize->currentText();
    if (text.contains(QStringLiteral("as source"), Qt::CaseInsensitive)) return true;
    // The text is split at its last "x": "640x480" gives 640 and 480, while "x480" or "640" fail.
    const qsizetype x = text.lastIndexOf('x');
    const auto width = x < 0 ? std::nullopt : IntegerOf(text.left(x).toStdString());
    const auto height = x < 0 ? std::nullopt : IntegerOf(text.mid(x + 1).toStdString());
    // A negative size cannot be encoded either.
    if (!width || !height || *width < 0 || *height < 0) {
        rejectValue(cmbVideoSize, "Frame Size is not a valid value!");
        return false;
    }
    // Zero or odd sides are rounded down to even, with 0 and 1 becoming 2: "641x0" becomes "640x2"
    // and "1x481" becomes "2x480". The corrected text goes into the field, and returning false
    // keeps OK from saving.
    if (*width % 2 == 0 && *height % 2 == 0 && *width != 0 && *height != 0) return true;
    const auto corrected = [](int n) { return n / 2 * 2 == 0 ? 2 : n / 2 * 2; };
    const QString value = QStringLiteral("%1x%2").arg(corrected(*width)).arg(corrected(*height));
    ShowMessage(inputError,
                "Frame Size must be a multiple of 2.\nThe correct value is " + value.toStdString() + ".");
    cmbVideoSize->setEditText(value);
    return false;
}

void TfrmSettings::btnDefaultClick() {
    const TIniFile profile(profileFile_);
    const std::string section = FormatSection(PendingCode());
    for (int i = 0; i < plCount; ++i) {
        QComboBox* combo = combos_[i];
        const int index =
            profile.ReadInteger(section, ProfileListKeys(static_cast<TProfileList>(i)).IndexKey, 0);
        // Only the controls change; nothing is written until OK. An index past the end of the list
        // selects nothing.
        combo->setCurrentIndex(index < combo->count() ? index : -1);
    }
    cmbZoom->setCurrentIndex(0);
    chkDoubleRate->setChecked(false);
}

void TfrmSettings::btnOkClick() {
    // The field being typed in is checked as on leaving it (OK by its key leaves none); a value that had
    // to be corrected is shown first.
    for (QComboBox* combo : {cmbVideoSize, cmbVideoBitRate, cmbSamplerate, cmbAudioBitRate})
        if (combo->isAncestorOf(focusWidget()) || combo == focusWidget())
            if (!validateField(combo)) return;
    // Every section read and write below uses the pending format's code, not the loaded one.
    TIniFile settings(settingsFile_);
    const TIniFile profile(profileFile_);
    const std::string section = FormatSection(PendingCode());
    const auto text = [](const QComboBox* combo) { return combo->currentText().toStdString(); };

    // Everything that can fail is worked out before the first write.
    std::vector<TSetting> writes;
    writes.push_back({"Description", PendingCaption().toStdString()});
    const std::pair<const char*, QComboBox*> indexKeys[] = {
        {"iVideoSize", cmbVideoSize},       {"iVideoBitRate", cmbVideoBitRate},
        {"iVideoEncoder", cmbVideoEncoder}, {"iFrameRate", cmbFrameRate},
        {"iSampleRate", cmbSamplerate},     {"iAudioBitRate", cmbAudioBitRate},
        {"iChannel", cmbChannel},           {"iVolume", cmbVolume},
        {"iAudioEncoder", cmbAudioEncoder},
    };
    // An index key gets -1 where typed text replaced an item (see ItemIndexOf).
    for (const auto& [key, combo] : indexKeys)
        writes.push_back({key, std::to_string(ItemIndexOf(combo))});
    writes.push_back({"paraVideoSize", text(cmbVideoSize)});
    writes.push_back({"paraVideoBitRate", text(cmbVideoBitRate)});
    writes.push_back({"paraFrameRate", text(cmbFrameRate)});
    // No zoom key is written when no zoom item is selected.
    if (const int zoom = cmbZoom->currentIndex(); zoom >= 0 && zoom < static_cast<int>(std::size(zoomValues)))
        writes.push_back({"paraZoom", zoomValues[zoom]});
    writes.push_back({DoubleRateKey, chkDoubleRate->isChecked() ? "1" : "0"});
    // The encoder key is written only when VideoEncoderValue maps the shown name.
    if (const auto encoder = VideoEncoderValue(text(cmbVideoEncoder))) {
        writes.push_back({"paraVideoEncoder", *encoder});
        if (LowerText(text(cmbVideoEncoder)) == "h264") {
            const std::string bitExact = profile.ReadString(section, "paraBitExact", "");
            if (LowerText(bitExact) == "true") writes.push_back({"paraBitExact", bitExact});
            for (const auto& [key, least] : x264Extras) {
                const std::string value = profile.ReadString(section, key, "");
                // StrToInt raises EConvertError for a profile value that is not an integer; this
                // happens before the write loop, so nothing has been written at that point.
                if (!value.empty() && StrToInt(value) >= least) writes.push_back({key, value});
            }
        }
    }
    writes.push_back({"paraSampleRate", text(cmbSamplerate)});
    writes.push_back({"paraAudioBitRate", text(cmbAudioBitRate)});
    if (const auto channel = ChannelValue(text(cmbChannel))) writes.push_back({"paraChannel", *channel});
    if (const auto volume = VolumeValue(text(cmbVolume)))
        writes.push_back({"paraVolume", std::to_string(*volume)});
    if (const auto encoder = AudioEncoderValue(text(cmbAudioEncoder)))
        writes.push_back({"paraAudioEncoder", *encoder});
    // Quality and speed are saved only for formats that list them.
    for (const auto& [index, value, combo] :
         {std::tuple{"iQuality", "paraQuality", cmbQuality}, std::tuple{"iSpeed", "paraSpeed", cmbSpeed}})
        if (combo->count() > 0) {
            writes.push_back({index, std::to_string(ItemIndexOf(combo))});
            writes.push_back({value, text(combo)});
        }

    for (const TSetting& write : writes) {
        // Stops at the first write that fails and shows the settings file's error text. The dialog
        // stays open, and the group states and the format choice are not saved.
        if (!settings.WriteString(section, write.Key, write.Value)) {
            ShowMessage("Warning", settings.LastErrorText());
            return;
        }
    }
    // The group states and the chosen format are stored only after every format value has been
    // written.
    FormatPicker->SaveGroupStates();
    if (!WriteFormatChoice(settings, PendingCaption().toStdString(), PendingCode())) {
        ShowMessage("Warning", settings.LastErrorText());
        return;
    }
    emit FormatSaved();
    // The dialog closes only when every write has succeeded.
    accept();
}

void TfrmSettings::btnCancelClick() {
    // Cancel writes nothing, and the pending format is dropped, since FormShow starts from the
    // stored one again.
    reject();
}
