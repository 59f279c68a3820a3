/*
 * Tests the document property counters and their quoted samples, the resets of DOC_PROPS and
 * DOC_TEST_DATA, and loading of the embedded resources.
 */
#include "records/doc_test_data.h"
#include "records/errors.h"
#include "records/resources.h"

#include <QStringDecoder>
#include <QStringList>
#include <gtest/gtest.h>

using namespace norvelk;

TEST(DocProps, LayoutFaultsAreDeveloperErrors)
{
    // 112 counters, 140 sample slots and 112 names is a valid layout. More counters or fewer
    // sample slots give the "too many" message, and a name count that differs from the counter
    // count gives the mismatch message. ADD_FAILURE catches a call that does not throw.
    EXPECT_NO_THROW(DOC_PROPS::checkLayout(112, 140, 112));
    const QString tooMany = QStringLiteral("Увеличить размер массива строк в свойствах документа!!!");
    const QString mismatch = QStringLiteral("Кол-во переменных не соответствует кол-ву названий!!!");
    struct Case {
        int counters, samples, names;
        QString message;
    } cases[] = {{120, 140, 120, tooMany}, {112, 100, 112, tooMany}, {112, 140, 111, mismatch}};
    for (const auto& c : cases) {
        try {
            DOC_PROPS::checkLayout(c.counters, c.samples, c.names);
            ADD_FAILURE() << c.counters << " " << c.samples << " " << c.names;
        } catch (const NorvelkError& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(DocProps, AddSampleQuotesJoinsCutsAndStops)
{
    DOC_PROPS props;
    DOC_TEST_DATA data;
    addSample(data, badStructHeadings, QStringLiteral("x")); // no reader attached: nothing happens
    data.props = &props;
    // CR LF inside a sample becomes "|". The 60-character call adds 60 to the count, and its
    // quoted sample is cut to 50 characters.
    addSample(data, badStructHeadings, QStringLiteral("один\r\nдва"));
    addSample(data, badStructHeadings, QString(60, QLatin1Char('a')), false);
    EXPECT_EQ(props[badStructHeadings], 1 + 60);
    EXPECT_EQ(props.sample(badStructHeadings),
              QStringLiteral("\"один|два\", \"") + QString(50, QLatin1Char('a')) + QStringLiteral("\""));

    // Once the sample already holds 1000 characters, nothing more is appended, but the count still
    // rises.
    props.sample(emptySections) = QString(1000, QLatin1Char('z'));
    addSample(data, emptySections, QStringLiteral("more"));
    EXPECT_EQ(props.sample(emptySections).size(), 1000);
    EXPECT_EQ(props[emptySections], 1);
}

TEST(DocProps, ResetClearsEverything)
{
    DOC_PROPS props;
    props[smallFontChars] = 5;
    props.sample(smallFontChars) = QStringLiteral("s");
    props.parseFailed = props.documentProtected = true;
    props.floatingPicturesSize = 3;
    props.reset();
    EXPECT_EQ(props[smallFontChars], 0);
    EXPECT_TRUE(props.sample(smallFontChars).isEmpty());
    EXPECT_FALSE(props.parseFailed || props.documentProtected);
    EXPECT_EQ(props.floatingPicturesSize, 0.0f);
    // counterName gives a counter's identifier as text, and an empty string for index 2.
    EXPECT_STREQ(counterName(estimatedPages), "estimatedPages");
    EXPECT_STREQ(counterName(2), "");
}

TEST(DocTestData, ResetRestoresEveryField)
{
    DOC_TEST_DATA d;
    d.posContents = 7;
    d.fileName = QStringLiteral("a");
    d.longWordFactor = 3;
    d.citationCount = 4;
    // Reset puts posContents back to -1, longWordFactor to 1.0, and props to null.
    d.reset();
    EXPECT_EQ(d.posContents, -1);
    EXPECT_TRUE(d.fileName.isEmpty());
    EXPECT_EQ(d.longWordFactor, 1.0);
    EXPECT_EQ(d.citationCount, 0);
    EXPECT_EQ(d.props, nullptr);
}

TEST(Resources, TitleWordListIsWindows1251WithCrLf)
{
    QByteArray data;
    ASSERT_TRUE(loadResource(QStringLiteral("TITUL"), data));
    // The resource is decoded as windows-1251 and split on CR LF, ignoring empty lines, which
    // gives 19 lines.
    QString text = QStringDecoder("windows-1251").decode(data);
    QStringList lines = text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 19);
    EXPECT_EQ(lines.first(), QStringLiteral("Министерство"));
    EXPECT_EQ(lines.last(), QStringLiteral("Нормоконтролер"));
}

TEST(Resources, MissingOrDamagedResourceFails)
{
    QByteArray data("stale");
    // A failed load also clears the output buffer.
    EXPECT_FALSE(loadResource(QStringLiteral("NO_SUCH"), data));
    EXPECT_TRUE(data.isEmpty());
    QByteArray out;
    EXPECT_FALSE(inflateZlib(QByteArray("not a zlib stream"), out));
    QByteArray good;
    ASSERT_TRUE(loadResource(QStringLiteral("TITUL"), good));
    // Resource names are matched case-sensitively, so the lower-case name fails.
    EXPECT_FALSE(loadResource(QStringLiteral("TITUL").toLower(), out));
}
