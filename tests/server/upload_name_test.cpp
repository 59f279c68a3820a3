#include "server/upload_name.h"

#include <gtest/gtest.h>

using norvelk::server::cleanUploadName;
using norvelk::server::kMaxUploadNameBytes;
using norvelk::server::nameForUnnamedUpload;

// Whatever a client sends as a file name, what is left names a file inside the upload's own
// folder: no separator, no parent, nothing the child could take for an option.
TEST(UploadName, NeverLeavesItsFolder) {
    struct Case {
        const char* raw;
        const char* cleaned;
    } cases[] = {
        {"thesis.docx", "thesis.docx"},
        {"Диплом Иванов.docx", "Диплом Иванов.docx"},
        {"../../etc/passwd", "passwd"},
        {"/etc/shadow", "shadow"},
        {"C:\\Users\\student\\Desktop\\ВКР.pdf", "ВКР.pdf"},
        {"..\\..\\x.docx", "x.docx"},
        {"dir/..", ""},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"a/", ""},
        {"-platform.docx", "_platform.docx"},
        {"--json", "_-json"},
        {"tab\there\n.docx", "tabhere.docx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanUploadName(c.raw), c.cleaned) << c.raw;
}

TEST(UploadName, LongNameKeepsExtensionAndWholeLetters) {
    std::string stem;
    for (int i = 0; i < 150; ++i)
        stem += "я"; // two bytes each: the cut falls inside a letter unless it is placed with care
    const std::string cleaned = cleanUploadName(stem + ".docx");
    EXPECT_LE(cleaned.size(), kMaxUploadNameBytes);
    EXPECT_TRUE(cleaned.ends_with("я.docx")) << cleaned;
}

TEST(UploadName, UnnamedUploadsAreNamedByTheirFirstBytes) {
    EXPECT_EQ(nameForUnnamedUpload(std::string("PK\x03\x04rest", 8)), "document.docx");
    EXPECT_EQ(nameForUnnamedUpload("%PDF-1.7\n"), "document.pdf");
    EXPECT_EQ(nameForUnnamedUpload("\r\n%PDF-1.4"), "document.pdf");
    EXPECT_EQ(nameForUnnamedUpload("Привет"), "document");
    EXPECT_EQ(nameForUnnamedUpload(""), "document");
}
