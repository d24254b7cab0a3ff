/*
 * Routes the program's outward actions (messages, questions, opening folders or addresses,
 * power-off) through one replaceable set of functions held in a function-local static. Each public
 * function calls the installed member and falls back to the built-in one in this file when that
 * member is empty, so a caller may replace any single service and keep the rest. The built-ins
 * write messages to standard error, answer no, and run xdg-open or a power-off command through
 * RunProgram.
 */
#include "InterfaceServices.h"

#include "RunProgram.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

// How long a service waits for the program it started to report success or failure.
constexpr std::chrono::milliseconds ProgramWait{3000};

// Any value outside the three kinds, such as one cast from an int, prints as "Message".
const char* KindText(TMessageKind kind) {
    switch (kind) {
    case mkInformation:
        return "Information";
    case mkWarning:
        return "Warning";
    case mkError:
        return "Error";
    }
    return "Message";
}

void DefaultShowMessage(const std::string& caption, const std::string& text, TMessageKind kind) {
    std::fprintf(stderr, "[%s] %s: %s\n", KindText(kind), caption.c_str(), text.c_str());
    std::fflush(stderr);
}

// Answers no without showing the question, so callers take their no branch when no AskYesNo is
// installed.
bool DefaultAskYesNo(const std::string&, const std::string&) {
    return false;
}

// Only the text is shown; the buttons are not listed, and -1 reports that none was pressed.
int DefaultAskChoice(const std::string& caption, const std::string& text, const std::vector<std::string>&) {
    DefaultShowMessage(caption, text, mkInformation);
    return -1;
}

bool DefaultOpenFolderOrAddress(const std::string& folderOrAddress) {
    if (folderOrAddress.empty()) return false;
    // A name beginning with "-" would be taken for an option.
    std::string target = folderOrAddress.front() == '-' ? "./" + folderOrAddress : folderOrAddress;
    // A program still running after three seconds counts as success, as RunProgram reports it.
    return RunProgram({"xdg-open", target}, ProgramWait);
}

bool DefaultPowerOff() {
    // The variable replaces the command; set but blank, there is nothing to run.
    const char* replacement = std::getenv("QUINTOR_POWEROFF_COMMAND");
    // For example "sudo shutdown -h now" becomes four words, run without a shell.
    std::vector<std::string> command =
        replacement ? SplitCommandLine(replacement) : std::vector<std::string>{"systemctl", "poweroff"};
    if (command.empty()) return false;
    return RunProgram(command, ProgramWait);
}

TInterfaceServices BuiltInServices() {
    return TInterfaceServices{DefaultShowMessage, DefaultAskYesNo, DefaultOpenFolderOrAddress,
                              DefaultPowerOff, DefaultAskChoice};
}

} // namespace

TInterfaceServices& InterfaceServices() {
    static TInterfaceServices services = BuiltInServices();
    return services;
}

void ResetInterfaceServices() {
    InterfaceServices() = BuiltInServices();
}

// A member left empty falls back to the built-in service.
void ShowMessage(const std::string& caption, const std::string& text, TMessageKind kind) {
    const auto& service = InterfaceServices().ShowMessage;
    service ? service(caption, text, kind) : DefaultShowMessage(caption, text, kind);
}

bool AskYesNo(const std::string& caption, const std::string& text) {
    const auto& service = InterfaceServices().AskYesNo;
    return service ? service(caption, text) : DefaultAskYesNo(caption, text);
}

bool OpenFolderOrAddress(const std::string& folderOrAddress) {
    const auto& service = InterfaceServices().OpenFolderOrAddress;
    return service ? service(folderOrAddress) : DefaultOpenFolderOrAddress(folderOrAddress);
}

// Goes through the replaceable services, so an installed ShowMessage receives this text with the
// kind mkWarning, which the header gives as the default.
bool OpenOrTell(const std::string& folderOrAddress) {
    if (OpenFolderOrAddress(folderOrAddress)) return true;
    ShowMessage("Warning", "The desktop could not open\n" + folderOrAddress + "\nPlease open it by hand.");
    return false;
}

bool PowerOff() {
    const auto& service = InterfaceServices().PowerOff;
    return service ? service() : DefaultPowerOff();
}

int AskChoice(const std::string& caption, const std::string& text, const std::vector<std::string>& buttons) {
    const auto& service = InterfaceServices().AskChoice;
    return service ? service(caption, text, buttons) : DefaultAskChoice(caption, text, buttons);
}
