// The window's guide, its anchors and search, the kinds' tool tips and the options that need no
// display. The application object is the one window_test.cpp sets up for the whole program.
#include "app/guide_anchors.h"
#include "app/main_window.h"
#include "app/update_check.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace norvelk;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Every anchor name the document as Qt laid it out knows, with where it stands.
QHash<QString, int> anchorPositions(const QTextDocument* doc) {
    QHash<QString, int> found;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            for (const QString& name : it.fragment().charFormat().anchorNames())
                found.insert(name, it.fragment().position());
    return found;
}

// Typed as a keyboard would: QTest's own typing knows ASCII keys only.
void type(QWidget* widget, const QString& text) {
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}

struct Guide {
    TTstWndMain window;
    QDialog* dialog = nullptr;
    QTextBrowser* text = nullptr;
    QLineEdit* find = nullptr;
    QLabel* findState = nullptr;

    Guide() {
        window.setMessageSink([](QMessageBox::Icon, const QString&) {});
        dialog = window.guideDialog();
        text = dialog->findChild<QTextBrowser*>(QStringLiteral("guideText"));
        find = dialog->findChild<QLineEdit*>(QStringLiteral("guideFind"));
        findState = dialog->findChild<QLabel*>(QStringLiteral("guideFindState"));
    }
    // Where the top of the view stands in the document, in the view's pixels from the anchor.
    int anchorOffset(int position) const {
        QTextCursor at(text->document());
        at.setPosition(position);
        return text->cursorRect(at).top();
    }
};

TEST(GuideWindow, EveryLinkOfTheGuideLeadsToAnAnchorTheWindowKnows) {
    Guide g;
    ASSERT_NE(g.text, nullptr);
    const QHash<QString, int> anchors = anchorPositions(g.text->document());
    const QString html = TTstWndMain::guideHtml();
    static const QRegularExpression href(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    for (const QRegularExpressionMatch& m : href.globalMatch(html)) {
        ++links;
        EXPECT_TRUE(anchors.contains(m.captured(1))) << m.captured(1).toStdString();
    }
    EXPECT_GE(links, 25) << "the contents are links";
    // Every remark's anchor, the same table as the service's page reads.
    ASSERT_FALSE(guideAnchors().isEmpty());
    for (const GuideAnchor& row : guideAnchors())
        EXPECT_TRUE(anchors.contains(row.anchor)) << row.anchor.toStdString();
}

TEST(GuideWindow, AClickOnAContentsLineScrollsToItsSection) {
    Guide g;
    g.dialog->resize(720, 560);
    g.dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.dialog));
    const QString target = u("53-содержание-и-заголовки-разделов");
    // The contents' line for 5.3: its text carries the link.
    int linkPosition = -1;
    for (QTextBlock block = g.text->document()->begin(); block.isValid() && linkPosition < 0;
         block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == u("#") + target) {
                linkPosition = it.fragment().position() + 1;
                break;
            }
    ASSERT_GE(linkPosition, 0);
    QTextCursor onLink(g.text->document());
    onLink.setPosition(linkPosition);
    const QPoint where = g.text->cursorRect(onLink).center();
    EXPECT_EQ(g.text->verticalScrollBar()->value(), 0);
    QTest::mouseClick(g.text->viewport(), Qt::LeftButton, Qt::NoModifier, where);
    EXPECT_GT(g.text->verticalScrollBar()->value(), 0);
    const int top = g.anchorOffset(anchorPositions(g.text->document()).value(target));
    EXPECT_GE(top, 0);
    EXPECT_LT(top, 40) << "the section's heading is at the top of the view";
}

TEST(GuideWindow, CtrlFSearchesOnAndRoundAndSaysWhenNothingIsFound) {
    Guide g;
    g.dialog->show();
    QApplication::setActiveWindow(g.dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(g.dialog));
    ASSERT_NE(g.find, nullptr);
    EXPECT_FALSE(g.find->isVisible());
    QTest::keyClick(g.text, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(g.find->isVisible());
    EXPECT_TRUE(g.find->hasFocus());

    type(g.find, u("колонтитул"));
    QTextCursor first = g.text->textCursor();
    EXPECT_EQ(first.selectedText().toLower(), u("колонтитул"));
    QTest::keyClick(g.find, Qt::Key_Return);
    const QTextCursor second = g.text->textCursor();
    EXPECT_EQ(second.selectedText().toLower(), u("колонтитул"));
    EXPECT_GT(second.selectionStart(), first.selectionStart());
    QTest::keyClick(g.find, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(g.text->textCursor().selectionStart(), first.selectionStart());
    // Back past the first match: round to the last one.
    QTest::keyClick(g.find, Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_GT(g.text->textCursor().selectionStart(), second.selectionStart());
    EXPECT_TRUE(g.findState->text().isEmpty());

    g.find->clear();
    type(g.find, u("щщщщ"));
    EXPECT_EQ(g.findState->text(), u("Не найдено"));

    // Esc closes the search, not the guide.
    QTest::keyClick(g.find, Qt::Key_Escape);
    EXPECT_FALSE(g.find->isVisible());
    EXPECT_TRUE(g.dialog->isVisible());
}

TEST(GuideWindow, RemarksFindTheirEntries) {
    const struct {
        const char* line;
        const char* anchor; // empty: no entry
    } cases[] = {
        {"1. * Укажите ссылки на использованные источники: \"3\".", "sources-uncited"},
        // The stars are part of the remark: these two differ by them alone.
        {"2. *** Ошибка при проверке орфографии в документе.t.pdf", "failure-spelling-no-text"},
        {"3. Ошибка при проверке орфографии в документе.", "failure-spelling"},
        {"*** Ошибка в наименовании работы.", "work-name"},
        {"4. * Ошибка в наименовании работы.", "work-name"},
        // The longest beginning wins.
        {"5. Документ содержит страницы, размеры полей на которых не соответствуют требованиям.",
         "margins-docx"},
        {"5. Документ содержит страницы, размеры которых не соответствуют формату А4: Стр. 2.", "page-a4"},
        {"Файл: /tmp/Диплом.docx", ""},
        {"Проверка закончена. Замечаний нет.", ""},
    };
    for (const auto& c : cases) {
        const GuideAnchor* row = guideAnchorFor(u(c.line));
        EXPECT_EQ(row ? row->anchor : QString(), u(c.anchor)) << c.line;
    }
    // The remarks of a contents typed as a table tell the student so beside them.
    const GuideAnchor* noPages = guideAnchorFor(
        u("1. * В содержании отсутствуют номера страниц (возможно после содержания идет непонятный для "
          "программы заголовок)."));
    ASSERT_NE(noPages, nullptr);
    EXPECT_TRUE(noPages->tip.contains(u("таблицей"))) << noPages->tip.toStdString();
    // A scan's real cause is said in the words a student connects with it.
    const GuideAnchor* scan = guideAnchorFor(u("10. *** Документ для проверки на заимствования непригоден!!! "
                                               "Отсутствуют таблицы перекодировки символов в Юникод."));
    ASSERT_NE(scan, nullptr);
    EXPECT_TRUE(scan->tip.contains(u("скан"))) << scan->tip.toStdString();
}

TEST(GuideWindow, F1OnARemarkOpensTheGuideAtItsEntry) {
    Guide g;
    g.window.memo()->setPlainText(u("Файл: /tmp/Диплом.docx\n1. * Маленький объем ВКР: Не хватает 37 стр. "
                                    "(сначала исправьте остальные замечания, если они есть)."));
    QTextCursor onRemark(g.window.memo()->document()->findBlockByNumber(1));
    onRemark.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 5);
    g.window.memo()->setTextCursor(onRemark);
    g.window.guideAction()->trigger();
    ASSERT_TRUE(g.dialog->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(g.dialog));
    EXPECT_GT(g.text->verticalScrollBar()->value(), 0);
    const int top = g.anchorOffset(anchorPositions(g.text->document()).value(u("volume-small")));
    EXPECT_GE(top, 0);
    EXPECT_LT(top, 40);

    // Elsewhere F1 opens the guide where it was.
    g.dialog->hide();
    g.text->verticalScrollBar()->setValue(0);
    g.window.memo()->moveCursor(QTextCursor::Start);
    g.window.guideAction()->trigger();
    EXPECT_TRUE(g.dialog->isVisible());
    EXPECT_EQ(g.text->verticalScrollBar()->value(), 0);
}

TEST(GuideWindow, AbbreviatedKindsNameThemselvesInFull) {
    TTstWndMain w;
    EXPECT_EQ(w.kindButton(WorkKind::Kyp)->toolTip(), u("Курсовой проект"));
    EXPECT_EQ(w.kindButton(WorkKind::Kyr)->toolTip(), u("Курсовая работа"));
    EXPECT_EQ(w.kindButton(WorkKind::Pr)->toolTip(), u("Отчёт по практике"));
    EXPECT_TRUE(w.kindButton(WorkKind::Bak)->toolTip().isEmpty());
}

// Where there is no display (a terminal over ssh, a build machine) the GUI would abort before it
// reads its arguments; these two must still answer.
TEST(GuideWindow, HelpAndVersionNeedNoDisplay) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    const struct {
        const char* option;
        QString says;
    } cases[] = {
        {"--version", ownVersion()},
        {"-v", ownVersion()},
        {"--help", u("--version")},
        {"-h", u("[файл]")},
    };
    for (const auto& c : cases) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(NORVELK_APP_PROGRAM), {QLatin1String(c.option)});
        ASSERT_TRUE(p.waitForFinished(30000)) << c.option;
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.option;
        EXPECT_EQ(p.exitCode(), 0) << c.option << ": " << p.readAllStandardError().toStdString();
        EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(c.says)) << c.option;
    }
}

} // namespace
