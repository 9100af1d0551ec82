/*
 * Builds a small XML document as text in memory and sends it to the file in one write. Open starts
 * the text with the declaration, the element calls append tags and values unescaped, and Write
 * stores the buffer; Close, also run by the destructor, closes the file and drops the text.
 */
#include "workspace/xml_writer.h"

#include "common/error.h"
#include "common/text.h"

namespace {
const char kDeclaration[] = "<?xml version=\"1.0\"?>\r\n";
const char kLineEnd[] = "\r\n";
// "-2147483648" and the NUL: every 32-bit value fits.
const size_t kIntegerBufferSize = 12;
}  // namespace

CXmlWriter::CXmlWriter() = default;

CXmlWriter::~CXmlWriter() { Close(); }

bool CXmlWriter::Open(const char* path) {
    Require(path != nullptr);
    // Reopening discards any text not yet written.
    Close();
    if (!file.Open(path, true, true)) return false;
    text = kDeclaration;
    return true;
}

void CXmlWriter::OpenElement(const char* name, bool lineEnd) {
    Require(name != nullptr);
    text += '<';
    text += name;
    text += '>';
    if (lineEnd) text += kLineEnd;
}

void CXmlWriter::CloseElement(const char* name) {
    Require(name != nullptr);
    text += "</";
    text += name;
    text += '>';
    text += kLineEnd;
}

// For example, AddElement("n", "x") appends "<n>x</n>\r\n".
void CXmlWriter::AddElement(const char* name, const char* value) {
    Require(name != nullptr && value != nullptr);
    OpenElement(name, false);
    text += value;
    CloseElement(name);
}

void CXmlWriter::AddElement(const char* name, int32_t value) {
    char buffer[kIntegerBufferSize];
    FillBytes(buffer, sizeof buffer, 0);
    Require(FormatString(buffer, sizeof buffer, "%d", static_cast<int>(value)));
    AddElement(name, buffer);
}

bool CXmlWriter::Write() {
    // False when the writer was never opened or has been closed.
    if (!file.IsOpen() || text.empty()) return false;
    return file.Write(text.data(), static_cast<int>(text.size()));
}

void CXmlWriter::Close() {
    file.Close();
    text.clear();
}
