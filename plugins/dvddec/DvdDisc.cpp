/*
 * Reads a DVD's navigation files through libdvdread and turns one title into a TDvdTitle: its
 * cells, times, chapters, picture size, audio and subtitle streams and palette. Open opens the
 * disc and its video manager information. ReadTitle then follows the title table to a title set
 * and walks the title's program chains in chapter order; it caches each set's information and
 * video size in maps. Failures go through Fail, which appends the last error or warning libdvdread
 * sent to libraryMessage, so steps clear that complaint before calling the library. FillTitleInfo
 * flattens a TDvdTitle into the fixed-size TDvdTitleInfo record.
 */
#include "DvdDisc.h"
#include "PackFilter.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Formats into a 1024-byte buffer; longer text is cut there.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    return text;
}

// Converts two BCD digits to a number: 0x59 gives 5*10 + 9 = 59. Nibbles above 9 are not checked
// here; validTime does that.
int bcd(uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

// Playback time: BCD hours, minutes, seconds and frames; the two high bits of the frame byte give the rate.
double timeSeconds(const dvd_time_t& time) {
    // For example, hour 0x01, minute 0x30, second 0x15 and frame_u 0x52 give 3600 + 1800 + 15 =
    // 5415 s, plus 12/25 = 0.48 s for 5415.48 s. Rate bits 0xC0 count frames at 30000/1001 per
    // second; other rate bits add no frames.
    double seconds = bcd(time.hour) * 3600.0 + bcd(time.minute) * 60.0 + bcd(time.second);
    switch (time.frame_u & 0xC0) {
    case 0x40:
        return seconds + bcd(time.frame_u & 0x3F) / 25.0;
    case 0xC0:
        return seconds + bcd(time.frame_u & 0x3F) * 1001.0 / 30000.0;
    default:
        return seconds;
    }
}

// Every nibble must be a decimal digit, and minutes and seconds must be below 60; hours and frames
// have no further limit.
bool validTime(const dvd_time_t& time) {
    const auto digits = [](uint8_t value) { return (value >> 4) <= 9 && (value & 0x0F) <= 9; };
    return digits(time.hour) && digits(time.minute) && digits(time.second) && digits(time.frame_u & 0x3F) &&
           bcd(time.minute) < 60 && bcd(time.second) < 60;
}

// The code holds two lowercase letters, high byte first: 0x656E gives "en". Anything else gives an
// empty text.
std::string languageText(uint16_t code) {
    const char first = char(code >> 8), second = char(code & 0xFF);
    if (first < 'a' || first > 'z' || second < 'a' || second > 'z') return {};
    return {first, second};
}

struct TAudioKind {
    int AttributeFormat; // audio_attr_t.audio_format
    int32_t Format;
    int32_t FirstStreamId;
};
// Maps audio_format values to a decoder format and the stream id of that kind's first stream;
// stream k of a kind gets FirstStreamId + k. Formats missing from the table are skipped.
const TAudioKind audioKinds[] = {
    {0, dfAC3, 0x80}, {2, dfMPA, 0xC0}, {3, dfMPA, 0xC0}, {4, dfLPCM, 0xA0}, {6, dfDTS, 0x88},
};

const TAudioKind* audioKind(int attributeFormat) {
    for (const TAudioKind& kind : audioKinds)
        if (kind.AttributeFormat == attributeFormat) return &kind;
    return nullptr;
}

// Audio streams of the title set that the title's program chain makes available, with their stream ids.
std::vector<TDvdStream> audioStreams(const vtsi_mat_t& vts, const pgc_t& pgc) {
    // If any of the chain's audio_control entries has its top bit set, only those streams are
    // kept, and bits 8-10 give the number. Otherwise stream i gets number i. For example, control
    // 0x8200 on an AC3 stream gives number 2 and id 0x80 + 2 = 0x82.
    const int count = std::min<int>(vts.nr_of_vts_audio_streams, DvdMaxAudio);
    bool anyControl = false;
    for (int i = 0; i < count; ++i)
        anyControl |= (pgc.audio_control[i] & 0x8000) != 0;
    std::vector<TDvdStream> streams;
    for (int i = 0; i < count; ++i) {
        const audio_attr_t& attr = vts.vts_audio_attr[i];
        const TAudioKind* kind = audioKind(attr.audio_format);
        if (!kind) continue;
        int number = i;
        if (anyControl) {
            if (!(pgc.audio_control[i] & 0x8000)) continue;
            number = (pgc.audio_control[i] >> 8) & 7;
        }
        TDvdStream stream;
        stream.Format = kind->Format;
        stream.StreamId = kind->FirstStreamId + number;
        // channels is stored minus one. sample_frequency 1 gives 96 kHz and anything else 48 kHz.
        // LPCM quantization 0, 1 or 2 gives 16, 20 or 24 bits.
        stream.Channels = attr.channels + 1;
        stream.SampleRate = attr.sample_frequency == 1 ? 96000 : 48000;
        if (kind->Format == dfLPCM && attr.quantization < 3) stream.Quantization = 16 + 4 * attr.quantization;
        stream.Content = attr.code_extension;
        if (attr.lang_type == 1) stream.Language = languageText(attr.lang_code);
        streams.push_back(stream);
    }
    return streams;
}

// The subpicture attributes' code extension of forced captions.
constexpr int forcedCaptions = 9;

// Follows the audio rule with bit 31 of subp_control. The number comes from bits 16-20 on a
// widescreen title and from bits 24-28 otherwise, and the id is 0x20 + number. For example,
// control 0x85030000 gives 0x23 when wide and 0x25 when not.
std::vector<TDvdStream> subtitleStreams(const vtsi_mat_t& vts, const pgc_t& pgc, bool wide) {
    const int count = std::min<int>(vts.nr_of_vts_subp_streams, DvdMaxSubtitles);
    bool anyControl = false;
    for (int i = 0; i < count; ++i)
        anyControl |= (pgc.subp_control[i] & 0x80000000u) != 0;
    std::vector<TDvdStream> streams;
    for (int i = 0; i < count; ++i) {
        const subp_attr_t& attr = vts.vts_subp_attr[i];
        int number = i;
        if (anyControl) {
            if (!(pgc.subp_control[i] & 0x80000000u)) continue;
            number = (pgc.subp_control[i] >> (wide ? 16 : 24)) & 0x1F;
        }
        TDvdStream stream;
        stream.Format = dfSUB;
        stream.StreamId = 0x20 + number;
        stream.Forced = attr.code_extension == forcedCaptions;
        stream.Content = attr.code_extension;
        if (attr.type == 1) stream.Language = languageText(attr.lang_code);
        streams.push_back(stream);
    }
    return streams;
}

// True for the later cells of an angle block. ReadTitle gives them a start time but no cell entry
// and no added time.
bool inAngleBlockAfterFirst(const cell_playback_t& cell) {
    return cell.block_type == BLOCK_TYPE_ANGLE_BLOCK && cell.block_mode != BLOCK_MODE_FIRST_CELL &&
           cell.block_mode != BLOCK_MODE_NOT_IN_BLOCK;
}

// Zero-fills the field and copies at most its size minus one bytes, so the text stays terminated
// and longer text is cut.
void copyText(char (&target)[DvdLanguageSize], const std::string& text) {
    std::memset(target, 0, sizeof target);
    std::memcpy(target, text.data(), std::min(text.size(), sizeof target - 1));
}

} // namespace

// Logger callback for libdvdread, where self is the TDvdDisc given to DVDOpen2. Only errors and
// warnings are kept, cut at the first newline and at 511 bytes, and each one replaces the one
// before.
void TDvdDisc::libraryMessage(void* self, dvd_logger_level_t level, const char* fmt, va_list args) {
    if (level != DVD_LOGGER_LEVEL_ERROR && level != DVD_LOGGER_LEVEL_WARN) return;
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, args);
    std::string line(text, std::strcspn(text, "\n"));
    // Said on every disc without an encrypted-disc library or without a device; no reason for a failure.
    if (line.rfind("Encrypted DVD support unavailable", 0) == 0 || line == "Couldn't find device name.")
        return;
    static_cast<TDvdDisc*>(self)->libraryComplaint_ = line;
}

// Always returns false, so callers can write return Fail(...). The complaint is cleared once used,
// so it is not attached to a later failure.
bool TDvdDisc::Fail(const std::string& text) {
    errorText_ = text;
    if (!libraryComplaint_.empty()) errorText_ += " (libdvdread: " + libraryComplaint_ + ")";
    libraryComplaint_.clear();
    return false;
}

bool TDvdDisc::Open(const std::string& root) {
    root_ = root;
    std::error_code ec;
    if (root.empty() || !std::filesystem::exists(root, ec))
        return Fail("No readable disc at \"" + root + "\"");
    // Static, so the structure whose address DVDOpen2 gets outlives this call.
    static const dvd_logger_cb logger{&TDvdDisc::libraryMessage};
    libraryComplaint_.clear();
    reader_.reset(DVDOpen2(this, &logger, root.c_str()));
    if (!reader_) return Fail("No readable disc at \"" + root + "\"");
    // Cleared after the open so that only complaints from reading VIDEO_TS.IFO explain the
    // failures that follow.
    libraryComplaint_.clear();
    manager_.reset(ifoOpen(reader_.get(), 0));
    if (!manager_ || !manager_->vmgi_mat)
        return Fail("Can't read the video manager information (VIDEO_TS.IFO) of the disc at \"" + root +
                    "\"");
    // A table that claims titles but has no array fails; an empty table passes and gives
    // TitleCount 0.
    if (!manager_->tt_srpt || (manager_->tt_srpt->nr_of_srpts > 0 && !manager_->tt_srpt->title))
        return Fail("Can't read the title table of the disc at \"" + root + "\"");
    return true;
}

int TDvdDisc::TitleCount() const {
    return manager_ ? manager_->tt_srpt->nr_of_srpts : 0;
}

// Opens each title set's information once. A failed or incomplete one is cached as null, so it is
// not retried and later callers get null too.
ifo_handle_t* TDvdDisc::titleSetInfo(int titleSet) {
    auto found = titleSets_.find(titleSet);
    if (found != titleSets_.end()) return found->second.get();
    libraryComplaint_.clear();
    std::unique_ptr<ifo_handle_t, TDvdIfoClose> info(ifoOpen(reader_.get(), titleSet));
    if (info && (!info->vtsi_mat || !info->vts_ptt_srpt || !info->vts_pgcit)) info.reset();
    return titleSets_.emplace(titleSet, std::move(info)).first->second.get();
}

TDvdFileHolder TDvdDisc::OpenTitleVideo(int titleSet) {
    libraryComplaint_.clear();
    return TDvdFileHolder(DVDOpenFile(reader_.get(), titleSet, DVD_READ_TITLE_VOBS));
}

// Leaves width and height unchanged when the video can't be opened or none of the first 16 packs
// holds a sequence header.
void TDvdDisc::streamPictureSize(int titleSet, uint32_t firstSector, int32_t& width, int32_t& height) {
    TDvdFileHolder video = OpenTitleVideo(titleSet);
    if (!video) return;
    // The first video object unit's first pictures carry the sequence header.
    constexpr int sectors = 16;
    std::vector<uint8_t> packs(size_t(sectors) * DvdPackSize);
    const ssize_t read = DVDReadBlocks(video.get(), int(firstSector), sectors, packs.data());
    for (ssize_t i = 0; i < read; ++i) {
        int w = 0, h = 0;
        if (ReadSequenceSize(packs.data() + size_t(i) * DvdPackSize, w, h)) {
            width = w;
            height = h;
            return;
        }
    }
}

// Sizes are cached per title set and clamped to UINT32_MAX. A failed open is not cached, so it is
// tried again on the next call.
bool TDvdDisc::TitleSetSectors(int titleSet, uint32_t& sectors) {
    auto found = titleSetSizes_.find(titleSet);
    if (found == titleSetSizes_.end()) {
        TDvdFileHolder video = OpenTitleVideo(titleSet);
        const ssize_t size = video ? DVDFileSize(video.get()) : -1;
        if (size < 0) return false;
        found = titleSetSizes_.emplace(titleSet, uint32_t(std::min<ssize_t>(size, UINT32_MAX))).first;
    }
    sectors = found->second;
    return true;
}

// Takes the entry count from the bytes after the map's header, four bytes per start sector, and
// returns the starts sorted. The result is empty when the map is missing or shorter than its
// header.
std::vector<uint32_t> TDvdDisc::VobuStarts(int titleSet) {
    std::vector<uint32_t> starts;
    const ifo_handle_t* info = titleSetInfo(titleSet);
    const vobu_admap_t* map = info ? info->vts_vobu_admap : nullptr;
    if (!map || !map->vobu_start_sectors || map->last_byte + 1 < VOBU_ADMAP_SIZE) return starts;
    const size_t count = (map->last_byte + 1 - VOBU_ADMAP_SIZE) / sizeof(uint32_t);
    starts.assign(map->vobu_start_sectors, map->vobu_start_sectors + count);
    std::sort(starts.begin(), starts.end());
    return starts;
}

// index counts from 0, and messages use number = index + 1. A failure returns through Fail and
// leaves title partly filled.
bool TDvdDisc::ReadTitle(int index, TDvdTitle& title) {
    title = TDvdTitle();
    const int count = TitleCount();
    if (index < 0 || index >= count)
        return Fail(format("Title %d: no such title (the disc has %d)", index + 1, count));
    const int number = index + 1;
    const title_info_t& entry = manager_->tt_srpt->title[index];
    const int titleSet = entry.title_set_nr;
    if (titleSet < 1 || titleSet > manager_->vmgi_mat->vmg_nr_of_title_sets)
        return Fail(format("Title %d: its title set %d is not on the disc", number, titleSet));
    ifo_handle_t* info = titleSetInfo(titleSet);
    if (!info)
        return Fail(format("Title %d: can't read the information of title set %d (VTS_%02d_0.IFO)", number,
                           titleSet, titleSet));
    const vts_ptt_srpt_t& parts = *info->vts_ptt_srpt;
    if (entry.vts_ttn < 1 || entry.vts_ttn > parts.nr_of_srpts || !parts.title)
        return Fail(format("Title %d: title set %d has no title %d", number, titleSet, entry.vts_ttn));
    const ttu_t& chapters = parts.title[entry.vts_ttn - 1];
    if (chapters.nr_of_ptts < 1 || !chapters.ptt) return Fail(format("Title %d: no chapters", number));

    // The program chains of the title in chapter order, each once.
    const pgcit_t& chains = *info->vts_pgcit;
    // Several chapters may share a program chain. Each chain appears once in sequence, in the
    // order first reached, and chapterEntries records each chapter's chain position and entry
    // cell.
    std::vector<const pgc_t*> sequence;
    std::vector<std::pair<size_t, int>> chapterEntries; // (index in sequence, entry cell from 1)
    for (int k = 0; k < chapters.nr_of_ptts; ++k) {
        const ptt_info_t& part = chapters.ptt[k];
        const pgc_t* pgc = nullptr;
        if (part.pgcn >= 1 && part.pgcn <= chains.nr_of_pgci_srp && chains.pgci_srp)
            pgc = chains.pgci_srp[part.pgcn - 1].pgc;
        if (!pgc || pgc->nr_of_cells < 1 || !pgc->cell_playback || !pgc->program_map || part.pgn < 1 ||
            part.pgn > pgc->nr_of_programs)
            return Fail(
                format("Title %d: chapter %d points at a missing or damaged program chain", number, k + 1));
        // program_map gives each program's first cell, counted from 1.
        const int entryCell = pgc->program_map[part.pgn - 1];
        if (entryCell < 1 || entryCell > pgc->nr_of_cells)
            return Fail(
                format("Title %d: chapter %d starts at cell %d, which its program chain does not have",
                       number, k + 1, entryCell));
        auto at = std::find(sequence.begin(), sequence.end(), pgc);
        if (at == sequence.end()) at = sequence.insert(sequence.end(), pgc);
        chapterEntries.emplace_back(size_t(at - sequence.begin()), entryCell);
    }

    uint32_t sectors = 0;
    if (!TitleSetSectors(titleSet, sectors))
        return Fail(format("Title %d: can't open the video files of title set %d", number, titleSet));

    // Cells and the time at which each cell of each chain starts.
    std::vector<std::vector<double>> cellStarts(sequence.size());
    // Times run across chains: each chain starts where the previous chain's stated time ends, and
    // its cells add their own times. cellStarts keeps every cell's start, skipped angle cells
    // included, for the chapter starts below.
    double chainStart = 0;
    for (size_t c = 0; c < sequence.size(); ++c) {
        const pgc_t& pgc = *sequence[c];
        double elapsed = chainStart;
        for (int i = 0; i < pgc.nr_of_cells; ++i) {
            cellStarts[c].push_back(elapsed);
            const cell_playback_t& cell = pgc.cell_playback[i];
            if (inAngleBlockAfterFirst(cell)) continue;
            // A cell that reaches past the end of the video files (a copy cut short) is read as far as it
            // goes; one with nothing in them, or a title that would begin outside them, is damage.
            if (cell.first_sector > cell.last_sector || (title.Cells.empty() && cell.first_sector >= sectors))
                return Fail(
                    format("Title %d: cell %d (sectors %u to %u) lies outside the %u sectors of title set "
                           "%d's video files; the disc is damaged or incomplete",
                           number, i + 1, cell.first_sector, cell.last_sector, sectors, titleSet));
            TDvdCell item;
            item.FirstSector = cell.first_sector;
            item.LastSector = cell.last_sector;
            item.LastVobuStart = cell.last_vobu_start_sector;
            item.Seconds = timeSeconds(cell.playback_time);
            item.TimeValid = validTime(cell.playback_time);
            if (pgc.cell_position) {
                item.VobId = pgc.cell_position[i].vob_id_nr;
                item.CellId = pgc.cell_position[i].cell_nr;
            }
            item.StartSeconds = elapsed;
            item.Number = i + 1;
            title.Cells.push_back(item);
            elapsed += item.Seconds;
        }
        // The chain's stated time advances chainStart, not the sum of its cells. title.TimeValid
        // is and-ed with each chain's validity.
        chainStart += timeSeconds(pgc.playback_time);
        title.TimeValid = title.TimeValid && validTime(pgc.playback_time);
    }

    const vtsi_mat_t& vts = *info->vtsi_mat;
    const video_attr_t& video = vts.vts_video_attr;
    title.TitleNumber = number;
    title.TitleSet = titleSet;
    title.Seconds = chainStart;
    title.VideoFormat = video.mpeg_version == 0 ? dfMPEG1 : dfMPEG2;
    const bool pal = video.video_format == 1;
    static const int32_t widths[4] = {720, 704, 352, 352};
    // picture_size indexes widths, and size 3 also halves the height: PAL with size 3 gives
    // 352x288 before the stream check.
    title.Width = widths[video.picture_size & 3];
    title.Height = (pal ? 576 : 480) / (video.picture_size == 3 ? 2 : 1);
    // The table may state another size than the pictures have (authoring tools write 352x480 for
    // 352x240 MPEG-1); what the stream says is what a decoder gives.
    if (!title.Cells.empty())
        streamPictureSize(titleSet, title.Cells.front().FirstSector, title.Width, title.Height);
    title.WideScreen = video.display_aspect_ratio == 3;
    title.FrameRate = pal ? 25 : 30;
    // Streams and palette come from the first chain only.
    title.Audio = audioStreams(vts, *sequence.front());
    title.Subtitles = subtitleStreams(vts, *sequence.front(), title.WideScreen);
    for (int i = 0; i < DvdPaletteSize; ++i) // the chain is packed: copied one by one
        title.Palette[size_t(i)] = sequence.front()->palette[i];
    title.ChapterCount = chapters.nr_of_ptts;
    title.Angles = std::max<int>(entry.nr_of_angles, 1);
    for (const pgc_t* pgc : sequence) {
        int k = 0;
        while (k < chains.nr_of_pgci_srp && chains.pgci_srp[k].pgc != pgc)
            ++k;
        // Records each chain's number in the title set's table, counting from 1.
        title.Chains.push_back(k + 1);
    }
    for (const auto& [chain, cell] : chapterEntries)
        title.ChapterStarts.push_back(int32_t(cellStarts[chain][cell - 1] * 1000.0 + 0.5));
    return true;
}

// Zeroes the record first, so unused stream slots and text bytes are zero. Stream and chapter
// lists are cut to the record's capacities.
void FillTitleInfo(const TDvdTitle& title, TDvdTitleInfo& info) {
    std::memset(&info, 0, sizeof info);
    info.Seconds = title.Seconds;
    info.VideoFormat = title.VideoFormat;
    info.TitleSet = title.TitleSet;
    info.Width = title.Width;
    info.Height = title.Height;
    info.WideScreen = title.WideScreen ? 1 : 0;
    info.FrameRate = title.FrameRate;
    info.AudioCount = int32_t(std::min<size_t>(title.Audio.size(), DvdMaxAudio));
    for (int i = 0; i < info.AudioCount; ++i) {
        const TDvdStream& stream = title.Audio[i];
        TDvdAudioInfo& audio = info.Audio[i];
        audio.Format = stream.Format;
        audio.StreamId = stream.StreamId;
        audio.Channels = stream.Channels;
        audio.SampleRate = stream.SampleRate;
        audio.Quantization = stream.Quantization;
        copyText(audio.Language, stream.Language);
    }
    info.SubtitleCount = int32_t(std::min<size_t>(title.Subtitles.size(), DvdMaxSubtitles));
    for (int i = 0; i < info.SubtitleCount; ++i) {
        info.Subtitles[i].Format = title.Subtitles[i].Format;
        info.Subtitles[i].StreamId = title.Subtitles[i].StreamId;
        info.Subtitles[i].Forced = title.Subtitles[i].Forced ? 1 : 0;
        copyText(info.Subtitles[i].Language, title.Subtitles[i].Language);
    }
    info.ChapterCount = title.ChapterCount;
    const size_t starts = std::min<size_t>(title.ChapterStarts.size(), DvdMaxChapterStarts);
    std::copy_n(title.ChapterStarts.begin(), starts, info.ChapterStarts);
    std::copy(title.Palette.begin(), title.Palette.end(), info.SubpicturePalette);
}
