// Buttons: captions wrapped at spaces.
#include "widgets/Buttons.h"
#include "widgets/Look.h"

#include <QFontMetrics>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// WrapAtSpaces breaks only at spaces while words fit, so joining the lines with one space gives
// back the caption exactly, and every line stays within the 140-pixel width.
TEST(ButtonsTest, ButtonCaptionWrapsAtSpacesAndCutsOnlyOverlongWords) {
    QFont font = WindowFont();
    const QFontMetrics metrics(font);
    const QString caption = QString::fromUtf8("批量生成缩略图 [到当前文件夹] 带后缀 缩图");
    const QStringList lines = WrapAtSpaces(caption, metrics, 140);
    EXPECT_GE(lines.size(), 2);
    EXPECT_EQ(lines.join(QLatin1Char(' ')), caption);
    for (const QString& line : lines)
        EXPECT_LE(metrics.horizontalAdvance(line), 140) << line.toStdString();

    // At a width of four a's, the ten-letter word is cut into 4, 4 and 2 letters, and " b" still
    // fits after the last piece, so that line reads "aa b".
    const QStringList cut = WrapAtSpaces(QStringLiteral("aaaaaaaaaa b"), metrics,
                                         metrics.horizontalAdvance(QStringLiteral("aaaa")));
    EXPECT_EQ(cut, (QStringList{"aaaa", "aaaa", "aa b"}));
}

} // namespace
