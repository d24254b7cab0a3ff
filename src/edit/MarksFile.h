// The marks file of the command line ("--marks FILE"): one mark a line,
//   FROM TO X Y text WORDS... [opacity=N] [size=N] [color=#RRGGBB] [background=#RRGGBB]
//   FROM TO X Y image PATH [opacity=N]
// FROM and TO in whole seconds of the title, X and Y the top-left corner in source pixels (may be
// negative), opacity in percent. Blank lines and lines starting with "#" are skipped.
#pragma once

#include "LvFilesRecord.h"

#include <memory>
#include <string>
#include <vector>

using TWmRecs = std::vector<std::shared_ptr<TWmRec>>;

// Parses the text of a marks file into marks sized as they are drawn: a text mark's box is its text's
// extent, a picture mark's size is its picture's, which must load (the codec libraries must be loaded for
// picture marks). Relative picture paths are taken from the folder. False with "line N: reason" in
// errorText.
bool ParseMarks(const std::string& text, const std::string& folder, TWmRecs& marks, std::string& errorText);

// Reads and parses the file; relative picture paths are taken from the file's folder.
bool ReadMarksFile(const std::string& fileName, TWmRecs& marks, std::string& errorText);
