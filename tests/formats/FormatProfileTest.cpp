/*
 * Tests the format-profile layer: splitting and reading comma lists from a profile section,
 * mapping display names to encoder, channel and volume values, parsing number texts, and checking
 * the installed profile file against the format catalogue. Later tests pin the exact problem texts
 * for a missing section, a picture format left without a video encoder and a section given twice
 * with conflicting keys, and how a stored FormatCode falls back. Most tests build a fresh
 * TFormatFiles, write profile and user sections with SetProfile and SetUser, and then call the
 * function under test on its Profile() and Settings().
 */
#include "FormatCatalogue.h"
#include "FormatProfile.h"
#include "FormatsTestSupport.h"
#include "NumberText.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Splitting keeps every empty item and every space: a trailing comma adds a final "", empty text
// gives one empty item, and the space after a comma stays at the start of the next item.
TEST(FormatProfileTest, ListsSplitAtEveryComma) {
    EXPECT_EQ(SplitProfileList("256,512,"), (std::vector<std::string>{"256", "512", ""}));
    EXPECT_EQ(SplitProfileList("mono 1 channel, stereo 2 channels"),
              (std::vector<std::string>{"mono 1 channel", " stereo 2 channels"}));
    EXPECT_EQ(SplitProfileList(""), (std::vector<std::string>{""}));
}

// An empty VideoSize still yields a one-item list holding "", while an empty VideoEncoder, an
// AudioEncoder of "null" and a key absent from the section all yield no list at all.
TEST(FormatProfileTest, AbsentListsDisableTheirCombo) {
    TFormatFiles files;
    files.SetProfile(5,
                     {{"VideoSize", ""}, {"VideoEncoder", ""}, {"AudioEncoder", "null"}, {"Volume", "100%"}});
    EXPECT_EQ(ReadProfileList(files.Profile(), 5, plVideoSize), (std::vector<std::string>{""}));
    EXPECT_FALSE(ReadProfileList(files.Profile(), 5, plVideoEncoder));
    EXPECT_FALSE(ReadProfileList(files.Profile(), 5, plAudioEncoder));
    EXPECT_FALSE(ReadProfileList(files.Profile(), 5, plFrameRate)); // missing key
    EXPECT_EQ(ReadProfileList(files.Profile(), 5, plVolume), (std::vector<std::string>{"100%"}));
}

// Lookup is one of the name-to-value functions under test; a Value of nullopt means that name must
// be refused.
struct TNameCase {
    std::optional<std::string> (*Lookup)(const std::string&);
    const char* Name;
    std::optional<std::string> Value;
};

// Names match regardless of case ("H264", "mpeg-4", "ogg"), but not regardless of trailing spaces:
// "pcm_mulaw " is accepted while "pcm_mulaw" is refused.
TEST(FormatProfileTest, DisplayNamesAndTheirValues) {
    const TNameCase cases[] = {
        {VideoEncoderValue, "H264", "libx264"},         {VideoEncoderValue, "mpeg-4", "mpeg4"},
        {VideoEncoderValue, "Xvid", "libxvid"},         {VideoEncoderValue, "vp8", std::nullopt},
        {AudioEncoderValue, "MP3", "libmp3lame"},       {AudioEncoderValue, "ogg", "vorbis"},
        {AudioEncoderValue, "aac", "libfaac"},          {AudioEncoderValue, "amr_nb", "libopencore_amrnb"},
        {AudioEncoderValue, "pcm_mulaw ", "pcm_mulaw"}, {AudioEncoderValue, "pcm_mulaw", std::nullopt},
        {ChannelValue, "as source", "as source"},       {ChannelValue, "Mono 1 channel", "1"},
        {ChannelValue, "stereo 2 channels", "2"},       {ChannelValue, "5.1", std::nullopt},
    };
    for (const TNameCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(c.Lookup(c.Name), c.Value);
    }
}

// Volume items scale so that 100% is 256, e.g. 25% gives 64 and 175% gives 448; "250 " without a
// percent sign gives 640, the same as 250%.
TEST(FormatProfileTest, VolumeItems) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"25%", 64},    {"100%", 256}, {"110%", std::nullopt}, {"175%", 448},
        {"400%", 1024}, {"250 ", 640}, {"0%", std::nullopt},
    };
    for (const auto& [item, volume] : cases) {
        SCOPED_TRACE(item);
        EXPECT_EQ(VolumeValue(item), volume);
    }
    // Refused items such as 110% and 0% return an empty optional, whereas empty or non-numeric
    // text throws EConvertError instead.
    EXPECT_THROW(VolumeValue(""), EConvertError);
    EXPECT_THROW(VolumeValue("loud%"), EConvertError);
}

// IntegerOf accepts only a bare, optionally signed run of digits that fits: a leading space, a
// decimal point, trailing letters and 99999999999 are all refused.
TEST(FormatProfileTest, NumberTexts) {
    EXPECT_EQ(IntegerOf("720"), 720);
    EXPECT_EQ(IntegerOf("-3"), -3);
    for (const char* text : {"", "7a", "1.0", " 7", "99999999999", "x"})
        EXPECT_FALSE(IntegerOf(text)) << text;
    EXPECT_EQ(NumberOf("29.97"), 29.97);
    EXPECT_EQ(NumberOf("96"), 96.0);
    // NumberOf refuses inf, nan, units such as "25fps", a lone point and an incomplete exponent.
    for (const char* text : {"", ".", "inf", "nan", "1.2.3", "25fps", "1e"})
        EXPECT_FALSE(NumberOf(text)) << text;
    // Ties go to the even neighbour (2.5 gives 2, 3.5 gives 4); other values go to the nearest
    // integer (-307.2 gives -307).
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-307.2), -307);
}

// The installed profile file: every format of the catalogue has a complete section whose default items
// name values the program understands.
TEST(FormatProfileTest, InstalledProfileDescribesEveryFormat) {
    // For each catalogue code the section must exist with a non-empty Format and FileExt, and it
    // must have a VideoEncoder list exactly when the format is not audio-only.
    const TIniFile profile(QUINTOR_PROFILE_FILE);
    for (const int code : FormatCodes()) {
        SCOPED_TRACE(code);
        const std::string section = FormatSection(code);
        ASSERT_TRUE(profile.SectionExists(section));
        EXPECT_NE(profile.ReadString(section, "Format", ""), "");
        EXPECT_NE(profile.ReadString(section, "FileExt", ""), "");
        const bool audioOnly = IsAudioFormatCode(code);
        EXPECT_EQ(ReadProfileList(profile, code, plVideoEncoder).has_value(), !audioOnly);
        for (int list = 0; list < plCount; ++list) {
            const auto items = ReadProfileList(profile, code, static_cast<TProfileList>(list));
            if (!items) continue;
            // The chosen item's index defaults to 0 when its key is absent, so it must still fall
            // within 0 to size-1 of the list.
            const int index =
                profile.ReadInteger(section, ProfileListKeys(static_cast<TProfileList>(list)).IndexKey, 0);
            EXPECT_GE(index, 0);
            EXPECT_LT(index, static_cast<int>(items->size()))
                << ProfileListKeys(static_cast<TProfileList>(list)).ListKey;
            for (const std::string& item : *items) {
                EXPECT_FALSE(item.empty());
                // Only the encoder, channel and volume lists have lookups; the other lists are
                // checked just for non-empty items.
                switch (list) {
                case plVideoEncoder:
                    EXPECT_TRUE(VideoEncoderValue(item)) << item;
                    break;
                case plAudioEncoder:
                    EXPECT_TRUE(AudioEncoderValue(item)) << item;
                    break;
                case plChannel:
                    EXPECT_TRUE(ChannelValue(item)) << item;
                    break;
                case plVolume:
                    EXPECT_TRUE(VolumeValue(item)) << item;
                    break;
                default:
                    break;
                }
            }
        }
        // The default audio encoder must resolve for every format, the default video size only for
        // picture formats.
        EXPECT_TRUE(ProfileDefaultValue(profile, code, "paraAudioEncoder"));
        if (!audioOnly) {
            EXPECT_TRUE(ProfileDefaultValue(profile, code, "paraVideoSize"));
        }
    }
}

// A format that makes pictures needs its section: without it the defaults would convert sound only.
TEST(FormatProfileTest, AMissingSectionOfAPictureFormatIsAProblemNamingFileAndSection) {
    TFormatFiles files;
    // Only section 102 is written, so 103, 0 and 555 are missing; 204 is a sound format and gets
    // no problem.
    files.SetProfile(102, {{"Format", "mp4"}});
    const std::string& file = files.Profile().FileName();
    const struct {
        int Code;
        const char* Problem; // empty: none
    } cases[] = {
        {102, ""},
        {103, " has no section [formatInfo103] for format code 103"},
        {0, " has no section [formatInfo0] for format code 0"},
        {555, " has no section [formatInfo555] for format code 555"},
        {204, ""}, // a sound format: the defaults of a missing section make sound
    };
    for (const auto& c : cases) {
        const std::string problem = ProfileSectionProblem(files.Profile(), c.Code);
        // An empty Problem means no problem text; otherwise the text begins "The format profile"
        // and the profile's file name.
        EXPECT_EQ(problem, *c.Problem ? "The format profile " + file + c.Problem : "") << c.Code;
    }
    // A profile file that does not exist gets its own wording, naming the file as missing and the
    // section code 102 needs.
    const TIniFile missing(files.Folder() + "/none.ini");
    EXPECT_EQ(ProfileSectionProblem(missing, 102),
              "The format profile " + files.Folder() +
                  "/none.ini is missing; format code 102 needs its section "
                  "[formatInfo102]");
}

// A format that makes pictures must not lose them to a value it cannot use: the profile's default items
// (before the user chose) or the user's choice name a video encoder, or the problem names file, section
// and key.
TEST(FormatProfileTest, AVideoFormatWithoutAVideoEncoderIsAProblemNamingFileSectionAndKey) {
    // The user's paraVideoEncoder outranks the profile: "libx264" rescues a profile listing
    // "null", while an empty choice is a problem even over a valid profile list.
    const struct {
        const char* Name;
        TIniValues Profile;
        TIniValues User; // empty: the user has not chosen yet
        int Code;
        std::string Problem; // the text after "file, section [formatInfoN]: "; empty: none
    } cases[] = {
        {"Whole", {{"VideoEncoder", "h264"}, {"iVideoEncoder", "0"}}, {}, 103, ""},
        {"NoList",
         {{"VideoEncoder", "null"}},
         {},
         103,
         "the key VideoEncoder (\"null\") lists no video encoder"},
        {"EmptyList", {{"VideoEncoder", ""}}, {}, 103, "the key VideoEncoder (\"\") lists no video encoder"},
        {"UnknownName",
         {{"VideoEncoder", "bogus"}},
         {},
         103,
         "the key VideoEncoder names \"bogus\", which is not a video encoder of this program"},
        {"ItemBeyond",
         {{"VideoEncoder", "h264"}, {"iVideoEncoder", "99"}},
         {},
         103,
         "the key iVideoEncoder (\"99\") is not an item of VideoEncoder (items 0 to 0)"},
        {"NegativeItem",
         {{"VideoEncoder", "h264,mpeg-4"}, {"iVideoEncoder", "-1"}},
         {},
         103,
         "the key iVideoEncoder (\"-1\") is not an item of VideoEncoder (items 0 to 1)"},
        {"ItemNoNumber",
         {{"VideoEncoder", "h264"}, {"iVideoEncoder", "first"}},
         {},
         103,
         "the key iVideoEncoder (\"first\") is not an item of VideoEncoder (items 0 to 0)"},
        {"UserChoseOne", {{"VideoEncoder", "null"}}, {{"paraVideoEncoder", "libx264"}}, 103, ""},
        {"UserChoseNone",
         {{"VideoEncoder", "h264"}},
         {{"paraVideoEncoder", ""}},
         103,
         "the key paraVideoEncoder names no video encoder"},
        {"SoundFormat", {{"VideoEncoder", "null"}}, {}, 204, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormatFiles files;
        files.SetProfile(c.Code, c.Profile);
        if (!c.User.empty()) files.SetUser(c.Code, c.User);
        const std::string problem = VideoEncoderProblem(files.Settings(), files.Profile(), c.Code);
        if (c.Problem.empty()) {
            EXPECT_EQ(problem, "");
            continue;
        }
        // The problem names the user settings file when the user has chosen and the profile file
        // otherwise, always with the section.
        const TIniFile& file = c.User.empty() ? files.Profile() : files.Settings();
        const std::string where = file.FileName() + ", section [formatInfo" + std::to_string(c.Code) + "]: ";
        EXPECT_NE(problem.find(where + c.Problem), std::string::npos) << problem;
        // Every problem also warns that the file would lose its pictures.
        EXPECT_NE(problem.find("would be converted without its pictures"), std::string::npos) << problem;
    }
}

// A section given twice with different values is named with the key and both values.
TEST(FormatProfileTest, ASectionGivenTwiceWithOtherValuesIsNamed) {
    TFormatFiles files;
    const std::string file = files.Folder() + "/twice.ini";
    // The temporary stream is flushed and closed at the end of this statement, before TIniFile
    // reads the file.
    std::ofstream(file)
        << "[formatInfo103]\nVideoEncoder=h264\nFileExt=mp4\n\n[formatInfo104]\nFormat=avi\n\n"
           "[formatInfo103]\nvideoencoder=null\nFileExt=mp4\n";
    const TIniFile twice(file);
    // The second section spells the key "videoencoder", yet the conflict is reported as
    // VideoEncoder, so keys match regardless of case; FileExt, repeated with the same value, is no
    // conflict.
    EXPECT_EQ(ConflictingKeysProblem(twice, "formatInfo103"),
              file + ", section [formatInfo103]: the key VideoEncoder is given more than once with different "
                     "values (\"h264\" and \"null\")");
    EXPECT_EQ(ConflictingKeysProblem(twice, "formatInfo104"), "");
    // The video-encoder check of the profile reports the same conflict.
    EXPECT_NE(ProfileVideoEncoderProblem(twice, 103).find("the key VideoEncoder is given more than once"),
              std::string::npos);
}

// A stored "FormatCode" that names no format gives way to the format the caption names (else to the
// default), and the caption shown is the caption of the format converted; a notice says so.
TEST(FormatProfileTest, AFormatCodeOfNoFormatFallsBackToOneConsistentFormat) {
    // A non-numeric code falls back to the stored caption's format, else to 1; a number that names
    // no format (555) is kept as is without a notice, and absent values give 1 silently.
    const struct {
        const char* Code; // nullptr: absent
        const char* Name; // nullptr: absent
        int Used;
        bool Noticed;
    } cases[] = {
        {"102", "MPEG-4 Video (*.mp4)", 102, false},
        {"abc", "MPEG-4 Video (*.mp4)", 102, true},
        {"555", "WAV - Waveform Audio (*.wav)", 204, true},
        {"abc", nullptr, 1, true},
        {"abc", "no such caption", 1, true},
        {"555", nullptr, 555, false}, // a number: the profile refuses it, naming the section
        {nullptr, nullptr, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Code ? c.Code : "-") + " " + (c.Name ? c.Name : "-"));
        TFormatFiles files;
        TIniFile& settings = files.Settings();
        if (c.Code) settings.WriteString("settings", "FormatCode", c.Code);
        if (c.Name) settings.WriteString("settings", "FormatName", c.Name);
        EXPECT_EQ(ReadFormatCode(settings), c.Used);
        // The stored caption must become the caption of the code used whenever the code fell back
        // or no caption was stored; 555 is skipped because it names no format.
        if (c.Used != 555 && (c.Noticed || !c.Name)) {
            EXPECT_EQ(ReadFormatName(settings), FormatCodeCaption(c.Used));
        }
        const std::string notice = FormatChoiceNotice(settings);
        EXPECT_EQ(!notice.empty(), c.Noticed) << notice;
        if (c.Noticed) {
            // The notice quotes the stored code and names the caption and code that were used
            // instead; Code is set in every noticed case.
            EXPECT_NE(notice.find("The stored FormatCode \"" + std::string(c.Code) + "\""),
                      std::string::npos);
            EXPECT_NE(
                notice.find("\"" + FormatCodeCaption(c.Used) + "\" (code " + std::to_string(c.Used) + ")"),
                std::string::npos)
                << notice;
        }
    }
}

} // namespace
