// The window's annotated copy: offered once a file is checked, proposed beside it under its
// name, written whole, and refused with an error box where it cannot go.
#include "app/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QRadioButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvelk;

namespace {

// Drops a copy of the example PDF on the window, saves the annotated copy beside it, then tries
// two targets that must be refused; the sink collects message boxes instead of showing them.
TEST(WindowAnnotatedCopy, WritesTheCopyOfTheCheckedFileBesideIt) {
    TTstWndMain w(defaultStages());
    std::vector<QString> boxes;
    w.setMessageSink([&](QMessageBox::Icon, const QString& text) { boxes.push_back(text); });
    EXPECT_FALSE(w.saveCopyAction()->isEnabled());
    EXPECT_EQ(w.saveCopyAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));

    QTemporaryDir dir;
    // The second dot in the name shows that the suffix goes before the last extension only:
    // Диплом.v2.pdf becomes Диплом.v2-замечания.pdf.
    const QString checked = dir.filePath(QStringLiteral("Диплом.v2.pdf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.pdf"), checked));
    w.kindButton(WorkKind::Bak)->click();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(checked)});
    // The drag enter comes before the drop, as in a real drag; after the drop the save action is
    // enabled.
    QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &enter);
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &drop);
    QCoreApplication::processEvents();
    ASSERT_TRUE(boxes.empty());
    ASSERT_TRUE(w.saveCopyAction()->isEnabled());

    const QString copy = w.defaultCopyPath();
    EXPECT_EQ(copy, dir.filePath(QStringLiteral("Диплом.v2-замечания.pdf")));
    ASSERT_TRUE(w.saveAnnotatedCopy(copy));
    QFile original(checked), written(copy);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly) && written.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll(), after = written.readAll();
    // The original bytes must stay unchanged at the start, with the annotation appended after
    // them.
    EXPECT_TRUE(after.startsWith(before));
    EXPECT_TRUE(after.mid(before.size()).contains("/T(Norvelk)"));

    // Each refusal shows one box, hence exactly two; the second names the unreachable path.
    EXPECT_FALSE(w.saveAnnotatedCopy(checked)) << "the checked file itself is never written";
    const QString nowhere = dir.filePath(QStringLiteral("нет папки/копия.pdf"));
    EXPECT_FALSE(w.saveAnnotatedCopy(nowhere));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[1].contains(nowhere));
    EXPECT_FALSE(QFile::exists(nowhere));
    // The refused save left the checked file byte for byte as it was.
    QFile again(checked);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), before);
}

} // namespace
