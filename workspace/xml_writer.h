// CXmlWriter: a forward-only writer for small XML documents. The text is
// built in memory and reaches the file in one write; nothing is escaped.
#pragma once
#include <cstdint>
#include <string>

#include "common/file_stream.h"

class CXmlWriter {
public:
    CXmlWriter();
    ~CXmlWriter();
    CXmlWriter(const CXmlWriter&) = delete;
    CXmlWriter& operator=(const CXmlWriter&) = delete;

    bool Open(const char* path);  // creates or empties the file
    void OpenElement(const char* name, bool lineEnd);
    void CloseElement(const char* name);
    void AddElement(const char* name, const char* text);
    void AddElement(const char* name, int32_t value);
    // True when the whole text reached the file in one write.
    bool Write();
    void Close();

private:
    CFileStream file;
    std::string text;
};
