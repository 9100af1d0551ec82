// The settings-file reader on arbitrary file contents.
#include <cstring>
#include <initializer_list>
#include <memory>

#include "common/error.h"
#include "fuzz/fuzz_support.h"
#include "launcher/ini_file.h"

namespace {

struct Lookup {
    const char* section;
    const char* key;
};

// The look-up the launcher makes, its near misses and names the parser
// must cope with (empty, bracketed, with a blank).
const Lookup kLookups[] = {
    {"General", "ApplicationPath"}, {"general", "applicationpath"}, {"General", "General"},
    {"Other", "X"},                 {"", ""},                       {"[General]", "ApplicationPath"},
    {"A B", "="},
};
const size_t kLookupCount = sizeof kLookups / sizeof kLookups[0];
const char kDefault[] = "default";

// Where a look-up answered: an offset inside the reader, or one of these.
const long kAnsweredDefault = -1;
const long kAnsweredNull = -2;

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// A value must lie inside the reader, end inside it, and look like what
// cutting a CR LF line and trimming it can leave.
long CheckAnswer(const CIniFile& ini, const char* value, const char* defaultValue, size_t fileSize) {
    if (value == defaultValue) return value == nullptr ? kAnsweredNull : kAnsweredDefault;
    if (value == nullptr) return kAnsweredNull;
    const uintptr_t low = reinterpret_cast<uintptr_t>(&ini);
    const uintptr_t high = low + sizeof(CIniFile);
    const uintptr_t at = reinterpret_cast<uintptr_t>(value);
    FUZZ_CHECK(at >= low && at < high);
    const void* end = std::memchr(value, '\0', high - at);
    FUZZ_CHECK(end != nullptr);
    const size_t length = static_cast<const char*>(end) - value;
    FUZZ_CHECK(length < fileSize);
    if (length != 0) FUZZ_CHECK(!IsBlankOrTab(value[0]) && !IsBlankOrTab(value[length - 1]));
    FUZZ_CHECK(std::strstr(value, "\r\n") == nullptr);
    return static_cast<long>(at - low);
}

// Loads the file and answers every look-up; fills answers when loaded.
bool LoadAndLookUp(CIniFile& ini, const char* path, const uint8_t* data, size_t size,
                   long (&answers)[2 * kLookupCount]) {
    const int freeBefore = LowestFreeDescriptor();
    const bool loaded = ini.Load(path);
    FUZZ_CHECK(LowestFreeDescriptor() == freeBefore);  // the file is closed again
    FUZZ_CHECK(ini.GetCount() <= CIniFile::kMaxEntries);
    FUZZ_CHECK(loaded == (ini.GetCount() != 0));
    if (size == 0 || size > CIniFile::kMaxFileSize) FUZZ_CHECK(!loaded);
    // Without a CR LF there is no line, so no entry.
    if (size == 0 || memmem(data, size, "\r\n", 2) == nullptr) FUZZ_CHECK(!loaded);
    for (size_t i = 0; i < 2 * kLookupCount; ++i) {
        const Lookup& lookup = kLookups[i / 2];
        const char* defaultValue = i % 2 == 0 ? nullptr : kDefault;
        bool threw = false;
        try {
            answers[i] = CheckAnswer(ini, ini.GetValue(lookup.section, lookup.key, defaultValue), defaultValue, size);
        } catch (EError) {
            threw = true;
        }
        // Only a reader with nothing loaded refuses a look-up.
        FUZZ_CHECK(threw == !loaded);
    }
    return loaded;
}

void FuzzReader(CCharacterWalk walk, const char* path, const uint8_t* data, size_t size) {
    // On the heap, so that ASan guards the end of the reader's buffer.
    std::unique_ptr<CIniFile> ini(new CIniFile(walk));
    long first[2 * kLookupCount] = {};
    long second[2 * kLookupCount] = {};
    const bool loaded = LoadAndLookUp(*ini, path, data, size, first);
    // A new load starts from the reset state: the same file, the same answers.
    FUZZ_CHECK(LoadAndLookUp(*ini, path, data, size, second) == loaded);
    FUZZ_CHECK(std::memcmp(first, second, sizeof first) == 0);

    ini->Close();
    FUZZ_CHECK(ini->GetCount() == 0);
    bool threw = false;
    try {
        ini->GetValue("General", "ApplicationPath", nullptr);
    } catch (EError) {
        threw = true;
    }
    FUZZ_CHECK(threw);
}

}  // namespace

int FuzzIniFile(const uint8_t* data, size_t size) {
    const char* path = WriteScratchFile(kScratchIni, data, size);
    // Both walks a system may choose: code page 932's lead bytes (this
    // build's ANSI code page) and code page 65001's UTF-8 sequences.
    for (const CCharacterWalk walk : {AnsiCharacterWalk(), CCharacterWalk::Utf8()}) FuzzReader(walk, path, data, size);
    return 0;
}
