/*
 * Tests the replaceable interface services: the message, yes/no question, folder or address
 * opening and power-off calls go through function objects in InterfaceServices() that a test may
 * replace. ResetInterfaceServices puts back the built-in ones, and the fixture calls it before and
 * after each test so no replacement leaks out. The built-in services are checked as well: a
 * question answers no, a message goes to standard error, power-off runs the command named in
 * QUINTOR_POWEROFF_COMMAND, and opening runs xdg-open found through PATH.
 */
#include "InterfaceServices.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every test starts and ends with the built-in services.
class InterfaceServicesTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetInterfaceServices(); }
    void TearDown() override { ResetInterfaceServices(); }
};

TEST_F(InterfaceServicesTest, ReplacedServicesReceiveTheCalls) {
    std::vector<std::string> calls;
    InterfaceServices().ShowMessage = [&](const std::string& caption, const std::string& text,
                                          TMessageKind kind) {
        // The kind prints as its integer value: ShowMessage without a kind gives 1, mkInformation
        // gives 0.
        calls.push_back("show " + caption + "|" + text + "|" + std::to_string(kind));
    };
    InterfaceServices().AskYesNo = [&](const std::string& caption, const std::string& text) {
        calls.push_back("ask " + caption + "|" + text);
        return true;
    };
    InterfaceServices().OpenFolderOrAddress = [&](const std::string& target) {
        calls.push_back("open " + target);
        return true;
    };
    InterfaceServices().PowerOff = [&] {
        calls.push_back("power off");
        return true;
    };

    ShowMessage("Warning", "The path / is not a valid directory.");
    ShowMessage("Message", "Done", mkInformation);
    EXPECT_TRUE(AskYesNo("Warning", "Do you really want to exit?"));
    EXPECT_TRUE(OpenFolderOrAddress("/home/user/videoconverter"));
    EXPECT_TRUE(PowerOff());
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "show Warning|The path / is not a valid directory.|1",
                         "show Message|Done|0",
                         "ask Warning|Do you really want to exit?",
                         "open /home/user/videoconverter",
                         "power off",
                     }));
}

TEST_F(InterfaceServicesTest, ResetPutsBackTheBuiltInServices) {
    int asked = 0;
    // The replacement counts its calls, so asked staying at 1 proves the call after the reset went
    // elsewhere.
    InterfaceServices().AskYesNo = [&](const std::string&, const std::string&) { return ++asked > 0; };
    EXPECT_TRUE(AskYesNo("Warning", "Sure?"));
    ResetInterfaceServices();
    // The built-in question answers no.
    EXPECT_FALSE(AskYesNo("Warning", "Sure?"));
    EXPECT_EQ(asked, 1);

    // The built-in ShowMessage writes caption and text to standard error.
    testing::internal::CaptureStderr();
    ShowMessage("Input Error!", "Please enter a number.", mkError);
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Input Error!"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Please enter a number."), std::string::npos) << shown;
}

TEST_F(InterfaceServicesTest, AnEmptyServiceFallsBackToTheBuiltInOne) {
    // An empty function object is not called; the built-in service handles the call instead.
    InterfaceServices().AskYesNo = nullptr;
    InterfaceServices().PowerOff = nullptr;
    TEnvironmentVariable command("QUINTOR_POWEROFF_COMMAND", std::string("/bin/true"));
    EXPECT_FALSE(AskYesNo("Warning", "Sure?"));
    EXPECT_TRUE(PowerOff());
}

TEST_F(InterfaceServicesTest, PowerOffRunsTheReplacementCommand) {
    struct Case {
        const char* what;
        std::string command;
        bool expected;
    } cases[] = {
        {"succeeding command", "/bin/true", true},
        {"command with arguments", "  /bin/sh\t-c   true ", true},
        {"command that does not exist", "/nonexistent/quintor-poweroff --now", false},
        {"blank command", "   ", false},
        {"empty command", "", false},
    };
    for (const Case& c : cases) {
        TEnvironmentVariable command("QUINTOR_POWEROFF_COMMAND", c.command);
        EXPECT_EQ(PowerOff(), c.expected) << c.what;
    }
}

TEST_F(InterfaceServicesTest, OpenFolderStartsXdgOpenWithTheTarget) {
    TScratchFolder folder;
    fs::create_directory(folder / "bin");
    std::string script = folder / "bin/xdg-open";
    // Fails unless it gets exactly the expected argument; a name starting with "-" must not pass as an
    // option.
    WriteTextFile(script, "#!/bin/sh\n[ $# -eq 1 ] && [ \"$1\" = ./-folder ]\n");
    chmod(script.c_str(), 0755);
    {
        TEnvironmentVariable path("PATH", folder / "bin");
        EXPECT_TRUE(OpenFolderOrAddress("-folder"));
    }
    {
        // With no xdg-open on PATH the call fails.
        TEnvironmentVariable path("PATH", folder / "empty");
        EXPECT_FALSE(OpenFolderOrAddress("/home"));
    }
    // An empty target fails.
    EXPECT_FALSE(OpenFolderOrAddress(""));
}

} // namespace
