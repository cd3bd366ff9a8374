/*
 * Exercises a byte stream that can be saved to and loaded from the clipboard and the settings
 * store. A clipboard block is a four-byte little-endian length, which counts itself, followed by
 * the body, and the tests build such blocks by hand to check what the loader accepts. Clipboard
 * loads report Loaded, Absent or Damaged, and the tests also watch the stream's bytes and
 * position, since a refused load must leave no partial content behind.
 */
#include "model/clipboardstream.h"
#include "platform/clipboard.h"
#include "platform/settings.h"

#include <QtEndian>
#include <gtest/gtest.h>

using namespace wl;

namespace {

// Takes the length apart from the body so that a test can make the two disagree; a matching block
// passes the body size plus 4.
QByteArray Block(int32_t length, const QByteArray& body) {
  QByteArray b(4, Qt::Uninitialized);
  qToLittleEndian<int32_t>(length, b.data());
  return b + body;
}

}  // namespace

TEST(ClipboardStream, HundredBytesBecomeAHundredAndFourByteBlockAndReadBackAtZero) {
  QByteArray body;
  for (int i = 0; i < 100; ++i) body.append(char(i * 7));
  TClipboardStream out(body);
  out.SaveToClipboard(kDiagramClipboardFormat);
  const QByteArray block = clipboard().data(kDiagramClipboardFormat);
  ASSERT_EQ(block.size(), 104);
  EXPECT_EQ(block.left(4), QByteArray("\x68\x00\x00\x00", 4));
  EXPECT_EQ(out.ClipboardBlock(), block);

  TClipboardStream in;
  // Starting away from 0 is what makes the later position check prove that a successful load
  // rewinds.
  in.Seek(7);
  EXPECT_EQ(in.LoadFromClipboard(kDiagramClipboardFormat), ClipboardLoad::Loaded);
  EXPECT_EQ(in.Bytes(), body);
  EXPECT_EQ(in.Position(), 0);
}

TEST(ClipboardStream, EmptyStreamOrMissingFormatChangesNothing) {
  clipboard().setData(kTemplateClipboardFormat, QByteArray("kept"));
  TClipboardStream().SaveToClipboard(kDiagramClipboardFormat);
  EXPECT_EQ(clipboard().data(kTemplateClipboardFormat), QByteArray("kept"));
  TClipboardStream(QByteArray("x")).SaveToClipboard(QString());
  EXPECT_EQ(clipboard().data(kTemplateClipboardFormat), QByteArray("kept"));

  TClipboardStream in(QByteArray("before"));
  in.Seek(3);
  EXPECT_EQ(in.LoadFromClipboard(kIntersectionClipboardFormat), ClipboardLoad::Absent);
  EXPECT_EQ(in.Bytes(), QByteArray("before"));
  EXPECT_EQ(in.Position(), 3);
}

TEST(ClipboardStream, BlocksWhoseLengthDoesNotFitAreRefusedWhole) {
  struct Case {
    const char* name;
    QByteArray block;
    ClipboardLoad expected;
    QByteArray read;
  };
  // The length counts its own four bytes, so 6 before "abcd" yields two body bytes, "ab", and 9
  // asks for five where four exist.
  const Case cases[] = {
      {"length 0", Block(0, "abc"), ClipboardLoad::Damaged, {}},
      {"length 3", Block(3, "abc"), ClipboardLoad::Damaged, {}},
      {"negative", Block(-8, "abcd"), ClipboardLoad::Damaged, {}},
      {"beyond the block", Block(9, "abcd"), ClipboardLoad::Damaged, {}},
      {"shorter than the prefix", QByteArray("\x05\x00", 2), ClipboardLoad::Damaged, {}},
      {"length 4 is an empty body", Block(4, "abc"), ClipboardLoad::Loaded, {}},
      {"trailing bytes ignored", Block(6, "abcd"), ClipboardLoad::Loaded, "ab"},
      {"exact", Block(8, "abcd"), ClipboardLoad::Loaded, "abcd"},
  };
  for (const Case& c : cases) {
    clipboard().setData(kDiagramClipboardFormat, c.block);
    TClipboardStream in;
    EXPECT_EQ(in.LoadFromClipboard(kDiagramClipboardFormat), c.expected) << c.name;
    EXPECT_EQ(in.Bytes(), c.read) << c.name;
  }
}

TEST(ClipboardStream, SettingsValuesRoundTripByteForByte) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(char(b));
  TClipboardStream(all).SaveToRegistry(QStringLiteral("StreamValue"), QStringLiteral("Tests"));
  TClipboardStream in(QByteArray("pre"));
  in.Seek(2);
  in.LoadFromRegistry(QStringLiteral("StreamValue"), QStringLiteral("Tests"));
  // The loaded bytes go after the existing ones even though the position was 2, inside "pre"; the
  // load then rewinds to 0.
  EXPECT_EQ(in.Bytes(), QByteArray("pre") + all);
  EXPECT_EQ(in.Position(), 0);

  // An empty stream writes nothing; a missing value reads nothing.
  TClipboardStream().SaveToRegistry(QStringLiteral("EmptyValue"), QStringLiteral("Tests"));
  EXPECT_FALSE(SettingsStore::contains(QStringLiteral("EmptyValue"), QStringLiteral("Tests")));
  TClipboardStream none;
  none.LoadFromRegistry(QStringLiteral("EmptyValue"), QStringLiteral("Tests"));
  EXPECT_TRUE(none.Bytes().isEmpty());
}
