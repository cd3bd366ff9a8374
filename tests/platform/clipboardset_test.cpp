// Several formats put on the clipboard at once, on the in-memory clipboard
// and on the system clipboard of the offscreen platform.
#include "platform/clipboard.h"
#include "platform/ui/desktop.h"

#include <gtest/gtest.h>

using namespace wl;

namespace {

// Both clipboards must keep a whole set and let a single format replace it.
void expectSetReadsBackWholeAndSingleFormatReplacesIt(Clipboard& c) {
  const QByteArray diagram("\x08\x00\x00\x00" "abcd", 8);
  const QByteArray svg("<svg/>");
  const QByteArray png("\x89PNG", 4);
  c.setEntries({{QStringLiteral("QLARD Diagram"), diagram},
                {QStringLiteral("image/svg+xml"), svg},
                {QStringLiteral("image/png"), png}},
               QStringLiteral("plain words"));
  EXPECT_EQ(c.data(QStringLiteral("QLARD Diagram")), diagram);
  EXPECT_EQ(c.data(QStringLiteral("application/x-qlard-diagram")), diagram);
  EXPECT_EQ(c.data(QStringLiteral("image/svg+xml")), svg);
  EXPECT_EQ(c.data(QStringLiteral("image/png")), png);
  EXPECT_EQ(c.text(), QStringLiteral("plain words"));

  c.setData(QStringLiteral("QLARD Intersection"), QByteArray("x"));
  EXPECT_TRUE(c.hasFormat(QStringLiteral("QLARD Intersection")));
  for (const char* gone : {"QLARD Diagram", "image/svg+xml", "image/png"})
    EXPECT_FALSE(c.hasFormat(QString::fromLatin1(gone))) << gone;
  EXPECT_TRUE(c.text().isEmpty());

  c.setEntries({{QStringLiteral("QLARD Template"), QByteArray("t")}});
  EXPECT_FALSE(c.hasFormat(QStringLiteral("QLARD Intersection")));
  EXPECT_TRUE(c.text().isEmpty());
}

}  // namespace

TEST(ClipboardSet, InMemoryClipboardKeepsTheWholeSet) {
  installClipboard(nullptr);
  expectSetReadsBackWholeAndSingleFormatReplacesIt(clipboard());
}

TEST(ClipboardSet, SystemClipboardKeepsTheWholeSetInOneMimeData) {
  SystemClipboard system;
  expectSetReadsBackWholeAndSingleFormatReplacesIt(system);
}
