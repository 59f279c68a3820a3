// A small document of the tests' own objects, loaded, with the font and CMap lists to load into.
#pragma once

#include "font_documents.h"

#include "pdf/fonts/fonts.h"
#include "pdf/syntax/pdf_document.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace norvelk::pdf::testing {

struct FontDocument {
    explicit FontDocument(const std::vector<QByteArray>& objects) {
        doc->LoadBytes(FontDocumentBytes(objects));
        EXPECT_FALSE(props.parseFailed);
    }
    // Loads object `number` as the font named "F<number>" and gives it.
    const TPdfFont& load(int number = kFirstObject) {
        const QByteArray name = "F" + QByteArray::number(number);
        LoadFont(fonts, cmaps, name, number, 0);
        return FontAt(fonts, FindFont(fonts, name));
    }

    DOC_PROPS props;
    std::unique_ptr<TPdfDocument> doc = std::make_unique<TPdfDocument>(props);
    TPdfListFont fonts{doc.get()};
    TPdfListCMap cmaps{doc.get()};
};

} // namespace norvelk::pdf::testing
