// Services that reach outside the program: message boxes, questions, opening folders, power-off.
// Every one can be replaced (the Qt program installs its windows; tests install recorders).
#pragma once

#include <functional>
#include <string>
#include <vector>

enum TMessageKind { mkInformation, mkWarning, mkError };

struct TInterfaceServices {
    std::function<void(const std::string& caption, const std::string& text, TMessageKind kind)> ShowMessage;
    std::function<bool(const std::string& caption, const std::string& text)> AskYesNo;
    std::function<bool(const std::string& folderOrAddress)> OpenFolderOrAddress;
    std::function<bool()> PowerOff;
    // A message with a row of buttons; the index of the button pressed, -1 when closed without one.
    std::function<int(const std::string& caption, const std::string& text,
                      const std::vector<std::string>& buttons)>
        AskChoice;
};

// The services in force. Replacing one member replaces only that service.
TInterfaceServices& InterfaceServices();
// Puts back the built-in services (text on standard error, "no" to questions and no button chosen,
// xdg-open, systemctl poweroff).
void ResetInterfaceServices();

void ShowMessage(const std::string& caption, const std::string& text, TMessageKind kind = mkWarning);
bool AskYesNo(const std::string& caption, const std::string& text);
bool OpenFolderOrAddress(const std::string& folderOrAddress);
// Opens the folder or address; when the desktop cannot, a "Warning" gives it to open by hand.
bool OpenOrTell(const std::string& folderOrAddress);
bool PowerOff();
int AskChoice(const std::string& caption, const std::string& text, const std::vector<std::string>& buttons);
