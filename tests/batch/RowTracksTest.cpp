// The ticks of a row's audio and subtitle choosers: what the format takes until the row chooses, then
// the row's own choice for every format.
#include "LvFilesRecord.h"
#include "RowTracks.h"

#include <gtest/gtest.h>

namespace {

using TIds = std::vector<int32_t>;

// Audio 0x80, 0x81, 0x82; subtitles 0x20, 0x21; the second audio chosen.
TlvFilesRecord row() {
    TlvFilesRecord r;
    r.Title.AudioCount = 3;
    for (int i = 0; i < 3; ++i)
        r.Title.Audio[i].StreamId = 0x80 + i;
    r.Title.SubtitleCount = 2;
    for (int i = 0; i < 2; ++i)
        r.Title.Subtitles[i].StreamId = 0x20 + i;
    r.AudioStreamId = 0x81;
    return r;
}

TEST(RowTracksTest, UntilTheRowChoosesTheFormatDecides) {
    const TlvFilesRecord r = row();
    EXPECT_EQ(RowAudioTracks(r, 300), (TIds{0x80, 0x81, 0x82}));
    EXPECT_EQ(RowSubtitleTracks(r, 300), (TIds{0x20, 0x21}));
    EXPECT_EQ(RowAudioTracks(r, 303), (TIds{0x80, 0x81, 0x82}));
    EXPECT_EQ(RowSubtitleTracks(r, 303), TIds{});
    EXPECT_EQ(RowAudioTracks(r, 103), TIds{0x81});
    EXPECT_EQ(RowSubtitleTracks(r, 0), TIds{});
}

TEST(RowTracksTest, ATickMakesTheRowsOwnChoiceInTheTitlesOrder) {
    TlvFilesRecord r = row();
    TickAudioTrack(r, 0x80, false, 300); // from every track of the MKV format
    EXPECT_EQ(r.AudioTracks, (TIds{0x81, 0x82}));
    TickAudioTrack(r, 0x80, true, 103);
    EXPECT_EQ(RowAudioTracks(r, 103), (TIds{0x80, 0x81, 0x82}));
    TickSubtitleTrack(r, 0x21, true, 103); // from none
    EXPECT_EQ(RowSubtitleTracks(r, 300), TIds{0x21});
    TickSubtitleTrack(r, 0x21, false, 300);
    EXPECT_EQ(r.SubtitleTracks, TIds{});
    TickAudioTrack(r, 0x99, true, 300); // not in the title
    EXPECT_EQ(r.AudioTracks, (TIds{0x80, 0x81, 0x82}));
}

} // namespace
