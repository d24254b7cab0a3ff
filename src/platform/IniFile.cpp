#include "IniFile.h"

#include "FileContents.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include <sys/stat.h>

// Only the char variant is used, so SimpleIni needs none of its wide-character converters. Debian's header
// holds its member definitions behind SI_IMPLEMENTATION; they are compiled here instead of linking a library.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace {

// CSimpleIniA compares section and key names without regard to ASCII letter case.
using TIniData = CSimpleIniA;

// Writers in this process take turns, so that no change is lost between one load and the next save.
std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool HasLineBreakOrZero(const std::string& text) {
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A whole decimal number with an optional sign; false for anything else or a number out of range.
bool ParseInteger(const std::string& text, int& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    return first != last && ec == std::errc() && end == last;
}

void SetUp(TIniData& ini) {
    ini.SetUnicode(true);
    ini.SetMultiKey(false);
    ini.SetMultiLine(false);
    ini.SetSpaces(false);
    ini.SetQuotes(false);
}

// Settings and profile files are small; anything larger is not read, so that it cannot stall the program.
constexpr size_t maxFileSize = 4 * 1024 * 1024;

std::atomic<unsigned> parseCount{0};

// Loads the text into ini. False (with errorText) when it cannot be parsed.
bool Parse(const std::string& fileName, const std::string& contents, TIniData& ini, std::string& errorText) {
    SetUp(ini);
    if (contents.empty()) return true;
    ++parseCount;
    if (ini.LoadData(contents) < 0) {
        errorText = "Cannot read the settings in " + fileName;
        return false;
    }
    return true;
}

// Loads the file; a missing file is an empty one. False (with errorText) when it exists but cannot be read.
bool Load(const std::string& fileName, TIniData& ini, std::string& errorText) {
    SetUp(ini);
    std::string contents;
    if (ReadFileContents(fileName, contents, errorText, maxFileSize) == rrFailed) return false;
    return Parse(fileName, contents, ini, errorText);
}

// What a file looked like when it was read.
struct TFileStamp {
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = -1;
    timespec Modified{};
    bool operator==(const TFileStamp& o) const {
        return Device == o.Device && Inode == o.Inode && Size == o.Size &&
               Modified.tv_sec == o.Modified.tv_sec && Modified.tv_nsec == o.Modified.tv_nsec;
    }
};

struct TParsedFile {
    TFileStamp Stamp;
    // The stamp alone is trusted only when the file had not been changed for a while when it was read:
    // the file system's clock is coarse, so a change just after that read may keep size and time.
    bool StampTrusted = false;
    bool WasRead = false; // Contents hold the file's text
    std::string Contents;
    std::shared_ptr<const TIniData> Data;
    std::string ErrorText;
};

std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, TParsedFile>& Cache() {
    static std::map<std::string, TParsedFile> cache;
    return cache;
}

void Forget(const std::string& fileName) {
    std::lock_guard lock(CacheLock());
    Cache().erase(fileName);
}

// The file as it is on disk now, parsed again only when it changed since the last parse. A missing or
// unreadable file reads as empty; errorText then tells why it could not be read.
std::shared_ptr<const TIniData> Parsed(const std::string& fileName, std::string& errorText) {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0) {
        Forget(fileName);
        errorText.clear();
        return std::make_shared<TIniData>();
    }
    const TFileStamp stamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
    std::lock_guard lock(CacheLock());
    auto found = Cache().find(fileName);
    if (found != Cache().end() && found->second.StampTrusted && found->second.Stamp == stamp) {
        errorText = found->second.ErrorText;
        return found->second.Data;
    }
    TParsedFile entry;
    entry.Stamp = stamp; // taken before reading: a change while reading shows as a new stamp next time
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    entry.StampTrusted = now.tv_sec - stamp.Modified.tv_sec >= 2;
    entry.WasRead = ReadFileContents(fileName, entry.Contents, entry.ErrorText, maxFileSize) == rrRead;
    if (found != Cache().end() && entry.WasRead && found->second.WasRead &&
        found->second.Contents == entry.Contents) {
        found->second.Stamp = entry.Stamp;
        found->second.StampTrusted = entry.StampTrusted;
        errorText = found->second.ErrorText;
        return found->second.Data;
    }
    auto data = std::make_shared<TIniData>();
    if (entry.WasRead && !Parse(fileName, entry.Contents, *data, entry.ErrorText))
        data = std::make_shared<TIniData>();
    entry.Data = data;
    errorText = entry.ErrorText;
    Cache()[fileName] = std::move(entry);
    return data;
}

// Names in the order of the file.
std::vector<std::string> InFileOrder(TIniData::TNamesDepend names) {
    names.sort(TIniData::Entry::LoadOrder());
    std::vector<std::string> result;
    for (const auto& entry : names)
        if (*entry.pItem) // keys above the first section header belong to no section
            result.emplace_back(entry.pItem);
    return result;
}

// Why a section, key or value cannot go into the file; empty when it can.
std::string SectionProblem(const std::string& section) {
    if (section.empty()) return "A section name must not be empty";
    if (section.find(']') != std::string::npos || HasLineBreakOrZero(section))
        return "The section name \"" + section + "\" cannot be stored";
    return std::string();
}

std::string KeyProblem(const std::string& key) {
    if (key.empty()) return "A key name must not be empty";
    if (key.find('=') != std::string::npos || HasLineBreakOrZero(key) || key.front() == '[' ||
        key.front() == ';' || key.front() == '#')
        return "The key name \"" + key + "\" cannot be stored";
    return std::string();
}

std::string ValueProblem(const std::string& key, const std::string& value) {
    if (HasLineBreakOrZero(value))
        return "The value of \"" + key + "\" holds a line break or a zero byte and cannot be stored";
    return std::string();
}

// Loads the file, lets change edit it and saves the result. change returns false when it changed nothing;
// then nothing is saved.
bool ChangeFile(const std::string& fileName, std::string& errorText,
                const std::function<bool(TIniData&)>& change) {
    std::lock_guard lock(WriteLock());
    TIniData ini;
    if (!Load(fileName, ini, errorText)) return false;
    if (!change(ini)) return true;
    std::string contents;
    if (ini.Save(contents, false) < 0) {
        errorText = "Cannot put together the settings for " + fileName;
        return false;
    }
    Forget(fileName);
    return ReplaceFileContents(fileName, contents, errorText);
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    std::string errorText;
    const auto ini = Parsed(fileName_, errorText);
    const char* value = ini->GetValue(Trimmed(section).c_str(), Trimmed(key).c_str(), nullptr);
    return value ? std::string(value) : def;
}

int TIniFile::ReadInteger(const std::string& section, const std::string& key, int def) const {
    int value = 0;
    return ParseInteger(ReadString(section, key, std::string()), value) ? value : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    std::string text = ReadString(section, key, std::string());
    int number = 0;
    if (ParseInteger(text, number)) return number != 0;
    text = LowerAscii(text);
    if (text == "true") return true;
    if (text == "false") return false;
    return def;
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    std::string errorText;
    return Parsed(fileName_, errorText)->GetValue(Trimmed(section).c_str(), Trimmed(key).c_str(), nullptr) !=
           nullptr;
}

bool TIniFile::SectionExists(const std::string& section) const {
    std::string errorText;
    return Parsed(fileName_, errorText)->GetSection(Trimmed(section).c_str()) != nullptr;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    std::string errorText;
    TIniData::TNamesDepend keys;
    Parsed(fileName_, errorText)->GetAllKeys(Trimmed(section).c_str(), keys);
    return InFileOrder(std::move(keys));
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::string errorText;
    TIniData::TNamesDepend sections;
    Parsed(fileName_, errorText)->GetAllSections(sections);
    return InFileOrder(std::move(sections));
}

std::string TIniFile::ReadProblem() const {
    std::string errorText;
    Parsed(fileName_, errorText);
    return errorText;
}

std::vector<std::pair<std::string, std::vector<std::string>>>
TIniFile::ConflictingValues(const std::string& section) const {
    std::vector<std::pair<std::string, std::vector<std::string>>> conflicts;
    std::string contents;
    std::string errorText;
    if (ReadFileContents(fileName_, contents, errorText, maxFileSize) != rrRead) return conflicts;
    TIniData ini;
    SetUp(ini);
    ini.SetMultiKey(true);
    if (contents.empty() || ini.LoadData(contents) < 0) return conflicts;
    const std::string name = Trimmed(section);
    TIniData::TNamesDepend keys;
    ini.GetAllKeys(name.c_str(), keys);
    keys.sort(TIniData::Entry::LoadOrder()); // each name once
    for (const auto& key : keys) {
        TIniData::TNamesDepend values;
        ini.GetAllValues(name.c_str(), key.pItem, values);
        values.sort(TIniData::Entry::LoadOrder());
        std::vector<std::string> texts;
        for (const auto& value : values)
            texts.emplace_back(value.pItem);
        if (std::adjacent_find(texts.begin(), texts.end(), std::not_equal_to<>()) != texts.end())
            conflicts.emplace_back(key.pItem, std::move(texts));
    }
    return conflicts;
}

unsigned IniFileParseCount() {
    return parseCount;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    lastErrorText_.clear();
    std::string sectionName = Trimmed(section);
    std::string keyName = Trimmed(key);
    for (const std::string& problem :
         {SectionProblem(sectionName), KeyProblem(keyName), ValueProblem(keyName, value)})
        if (!problem.empty()) {
            lastErrorText_ = problem;
            return false;
        }
    return ChangeFile(fileName_, lastErrorText_, [&](TIniData& ini) {
        if (ini.SetValue(sectionName.c_str(), keyName.c_str(), value.c_str()) < 0) throw std::bad_alloc();
        return true;
    });
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    lastErrorText_.clear();
    std::string sectionName = Trimmed(section);
    std::string keyName = Trimmed(key);
    return ChangeFile(fileName_, lastErrorText_,
                      [&](TIniData& ini) { return ini.Delete(sectionName.c_str(), keyName.c_str(), false); });
}

bool TIniFile::EraseSection(const std::string& section) {
    lastErrorText_.clear();
    std::string sectionName = Trimmed(section);
    if (sectionName.empty()) return true; // no section has an empty name
    return ChangeFile(fileName_, lastErrorText_,
                      [&](TIniData& ini) { return ini.Delete(sectionName.c_str(), nullptr, false); });
}
