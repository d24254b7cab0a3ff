/*
 * Checks ParseMarks, which turns lines of the form FROM TO X Y text WORDS or FROM TO X Y image
 * PATH, plus key=value options, into TWmRecs. It also checks ReadMarksFile, which reads such a
 * file and looks for relative picture paths beside it. Error messages name the line number. A
 * failed parse leaves the given list as it was, while a successful one replaces it. The fixture
 * loads the converter libraries before each test and fails the test if they do not load.
 */
#include "FFmpegLoader.h"
#include "MarksFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

namespace {

const std::string pictures = QUINTOR_PICTURE_MEDIA_DIR;

class MarksFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FFLoader().LoadLibs(ConverterLibraries)) << FFLoader().LastErrorText();
    }
};

TEST_F(MarksFileTest, TextAndPictureMarks) {
    TWmRecs marks;
    std::string error;
    // Comment lines may be indented, blank and whitespace-only lines are skipped, and a CRLF
    // ending is accepted; an unknown key=value such as a=b stays part of the text.
    const std::string text = "# a comment\n"
                             "\n"
                             "   \t\n"
                             "1 2 10 20 text Hello   world\n"
                             "3 5 -8 -4 image red.png opacity=50\r\n"
                             "  # indented comment\n"
                             "0 0 0 0 text Sale opacity=100 size=12 color=#FF8000 background=#000010\n"
                             "7 9 4 4 text a=b size=40\n"
                             "7 9 4 4 image " +
                             pictures + "/blue.bmp\n";
    // Relative picture names are taken from the folder passed in, and absolute ones are kept as
    // they are.
    ASSERT_TRUE(ParseMarks(text, pictures, marks, error)) << error;
    ASSERT_EQ(marks.size(), 5u);

    const TWmRec& hello = *marks[0];
    EXPECT_EQ(hello.Kind, wkText);
    EXPECT_EQ(hello.MarkText, "Hello   world");
    EXPECT_EQ(hello.StartSec, 1);
    EXPECT_EQ(hello.EndSec, 2);
    EXPECT_EQ(hello.TextX, 10);
    EXPECT_EQ(hello.TextY, 20);
    // Text width and height come from measuring the rendered text, not from the line.
    EXPECT_GT(hello.TextW, 100);
    EXPECT_GT(hello.TextH, 25);
    // Defaults are opacity 255, size 26, no background and colour {0, 0, 255}, which is #0000FF
    // given that #FF8000 becomes {255, 128, 0}.
    EXPECT_EQ(hello.TextOpacity, 255);
    EXPECT_EQ(hello.MarkFont.Size, 26);
    EXPECT_EQ(hello.MarkFont.Color, (TWmColor{0, 0, 255}));
    EXPECT_FALSE(hello.HasBackColor);

    const TWmRec& red = *marks[1];
    EXPECT_EQ(red.Kind, wkImage);
    EXPECT_EQ(red.ImageFile, pictures + "/red.png");
    EXPECT_EQ(red.ImageX, -8);
    EXPECT_EQ(red.ImageY, -4);
    // The picture's size is read from the file: red.png is 40 by 30.
    EXPECT_EQ(red.ImageW, 40);
    EXPECT_EQ(red.ImageH, 30);
    // Opacity is given in percent and scaled to 0..255: 50 gives 128 and 100 gives 255.
    EXPECT_EQ(red.ImageOpacity, 128);
    EXPECT_EQ(red.StartSec, 3);
    EXPECT_EQ(red.EndSec, 5);

    const TWmRec& sale = *marks[2];
    EXPECT_EQ(sale.MarkText, "Sale");
    EXPECT_EQ(sale.TextOpacity, 255);
    EXPECT_EQ(sale.MarkFont.Size, 12);
    EXPECT_EQ(sale.MarkFont.Color, (TWmColor{255, 128, 0}));
    EXPECT_TRUE(sale.HasBackColor);
    EXPECT_EQ(sale.BackColor, (TWmColor{0, 0, 16}));
    // Size 12 against the default 26 makes a shorter box.
    EXPECT_LT(sale.TextH, hello.TextH);

    EXPECT_EQ(marks[3]->MarkText, "a=b");
    EXPECT_EQ(marks[3]->MarkFont.Size, 40);
    EXPECT_EQ(marks[4]->ImageW, 20);
}

TEST_F(MarksFileTest, BadLinesNameTheirNumber) {
    const struct {
        std::string Line;
        std::string Error;
    } cases[] = {
        {"1 2 10 20", "expected FROM TO X Y text WORDS... or FROM TO X Y image PATH"},
        {"1 2 10 20 text", "the text is missing"},
        {"1 2 10 20 text opacity=50", "the text is missing"},
        {"1 2 10 20 image", "the picture file is missing"},
        {"x 2 10 20 text Hi", "bad start second \"x\""},
        {"-1 2 10 20 text Hi", "bad start second \"-1\""},
        {"1.5 2 10 20 text Hi", "bad start second \"1.5\""},
        {"1 2x 10 20 text Hi", "bad end second \"2x\""},
        {"3 2 10 20 text Hi", "the end second comes before the start second"},
        {"1 2 ten 20 text Hi", "bad X \"ten\""},
        {"1 2 10 99999999999 text Hi", "bad Y \"99999999999\""},
        {"1 2 10 20 movie x.png", "unknown mark kind \"movie\" (text or image)"},
        {"1 2 10 20 text Hi opacity=101", "bad opacity \"101\""},
        {"1 2 10 20 text Hi opacity=", "bad opacity \"\""},
        {"1 2 10 20 text Hi size=0", "bad size \"0\""},
        {"1 2 10 20 text Hi color=red", "bad color \"red\" (#RRGGBB)"},
        {"1 2 10 20 text Hi color=#12345G", "bad color \"#12345G\" (#RRGGBB)"},
        {"1 2 10 20 text Hi background=#1234", "bad background \"#1234\" (#RRGGBB)"},
        {"1 2 10 20 text Hi size=10 size=12", "size given twice"},
        {"1 2 10 20 image red.png size=12", "size is for text marks"},
        {"1 2 10 20 image missing.png", "missing.png: No such file or directory"},
        {"1 2 10 20 image notes.txt", "notes.txt: not a BMP, PNG or JPEG picture"},
    };
    for (const auto& c : cases) {
        // Each bad line comes third, after a comment and a blank line, and a good line follows it;
        // the list is seeded with one mark to show that a failure leaves it alone.
        TWmRecs marks{std::make_shared<TWmRec>()};
        std::string error;
        EXPECT_FALSE(ParseMarks("# first\n\n" + c.Line + "\n0 1 0 0 text fine\n", pictures, marks, error))
            << c.Line;
        // rfind at position 0 tests that the message begins with the line number.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.Error), std::string::npos) << c.Line << " gives " << error;
        EXPECT_EQ(marks.size(), 1u) << "marks are kept when the file is bad";
    }
}

TEST_F(MarksFileTest, FilePicturesAreFoundBesideTheFile) {
    // Naming the folder after the process id keeps concurrent runs apart.
    const auto folder =
        std::filesystem::temp_directory_path() / ("quintor_marksfile_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(pictures + "/red.png", folder / "logo.png",
                               std::filesystem::copy_options::overwrite_existing);
    std::ofstream(folder / "marks.txt") << "0 4 1 1 image logo.png\n";
    std::ofstream(folder / "bad.txt") << "\n0 4 1 1 image elsewhere.png\n";
    std::ofstream(folder / "empty.txt");

    TWmRecs marks;
    std::string error;
    ASSERT_TRUE(ReadMarksFile((folder / "marks.txt").string(), marks, error)) << error;
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0]->ImageFile, (folder / "logo.png").string());

    EXPECT_FALSE(ReadMarksFile((folder / "bad.txt").string(), marks, error));
    // The message begins with the file path and line, then gives the picture path resolved beside
    // the file.
    EXPECT_EQ(
        error.rfind((folder / "bad.txt").string() + " line 2: " + (folder / "elsewhere.png").string(), 0), 0u)
        << error;
    EXPECT_FALSE(ReadMarksFile((folder / "none.txt").string(), marks, error));
    EXPECT_NE(error.find("none.txt: No such file or directory"), std::string::npos) << error;
    // The list still holds the mark from marks.txt after the two failures; reading an empty file
    // succeeds and leaves the list empty.
    ASSERT_TRUE(ReadMarksFile((folder / "empty.txt").string(), marks, error)) << error;
    EXPECT_TRUE(marks.empty());
    std::filesystem::remove_all(folder);
}

} // namespace
