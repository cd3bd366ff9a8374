/*
 * Converts between RTF bytes and a QTextDocument. The reader goes through the bytes once: parse()
 * separates groups, control words and characters, apply() changes the state of the current group,
 * and textChar() collects characters of one format until flushText() inserts them. Fonts and
 * colours are looked up at that insertion, so their tables must come before the text. The writer
 * works the other way round: it builds the body first, collecting fonts and colours, and then puts
 * the finished tables in front. Indents are twips in RTF and pixels of the fixed layout resolution
 * in the document.
 */
#include "diagram/richtext.h"

#include "platform/cp1252.h"
#include "platform/numeric.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QImage>
#include <QMap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <vector>

namespace wl {

namespace {

// Deeper groups than this end the read: rich-edit output nests a few levels.
constexpr int MaxGroupDepth = 100;
// An inch has 1440 twips, so at 96 dots per inch a pixel would be 15 twips.
constexpr double TwipsPerLayoutPixel = 1440.0 / RichTextLayoutDpi;

// Where the characters of a group go: into the document, nowhere, into a font's name, or to the
// colour table, where only the semicolons count.
enum class Destination { Text, Skip, FontTable, ColorTable };

// The defaults are what \plain returns to; 24 half-points are 12 points, the size the writer also
// assumes when none is set.
struct CharState {
  int Font = -1;        // index into the font table; -1 the default
  int HalfPoints = 24;
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  int Color = 0;        // colour table index; 0 automatic
  int Highlight = 0;
};

struct ParaState {
  Qt::Alignment Align = Qt::AlignLeft;
  int LeftTwips = 0, RightTwips = 0, FirstTwips = 0;
};

// Saved whole at '{' and brought back at '}', so a change made inside a group ends with it.
struct GroupState {
  CharState Char;
  ParaState Para;
  Destination Dest = Destination::Text;
  int SkipAfterUnicode = 1;  // \ucN
};

class RtfReader {
public:
  // The bytes are held by reference and must outlive the reader. A reader serves a single run, as
  // run() does not reset the position or the tables.
  RtfReader(const QByteArray& rtf, QTextDocument& doc) : in_(rtf), doc_(doc), cursor_(&doc) {}

  bool run() {
    doc_.clear();
    cursor_ = QTextCursor(&doc_);
    // The first group must open with \rtf.
    if (!in_.startsWith("{\\rtf")) return false;
    // After a failure the text read so far is still flushed and stays in the document; the result
    // tells the caller that it is incomplete.
    const bool ok = parse();
    flushText();
    // A closing \par ends the last paragraph; it opens none.
    if (lastWasPar_) cursor_.deletePreviousChar();
    return ok;
  }

private:
  bool parse() {
    while (pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '{') {
        ++pos_;
        flushText();
        // A hundred groups may be open at once; the next '{' ends the read with a failure.
        if (int(stack_.size()) >= MaxGroupDepth) return false;
        stack_.push_back(state_);
        pendingDestination_ = true;
      } else if (c == '}') {
        ++pos_;
        flushText();
        // Has to come before the state is restored, because it looks at the destination of the
        // group being closed.
        endDestinationEntry();
        if (stack_.empty()) return true;  // the outer group closed
        state_ = stack_.back();
        stack_.pop_back();
        pendingDestination_ = false;
        // Whatever follows the outer group is ignored.
        if (stack_.empty()) return true;
      } else if (c == '\\') {
        ++pos_;
        if (!controlWord()) return false;
      } else if (c == '\r' || c == '\n') {
        // Line breaks in the file are mere layout, and do not end the wait for a group's first
        // control word.
        ++pos_;
      } else {
        ++pos_;
        pendingDestination_ = false;
        textByte(static_cast<unsigned char>(c));
      }
    }
    // The outer group never closed: the RTF was cut short.
    return false;
  }

  bool controlWord() {
    // A backslash as the very last byte counts as cut-short input.
    if (pos_ >= in_.size()) return false;
    const char c = in_[pos_];
    if (!isLetter(c)) {
      ++pos_;
      const bool first = pendingDestination_;
      pendingDestination_ = false;
      switch (c) {
        case '\'': {
          // Two hex digits must follow: \'e9 is byte 233, an e with acute accent. A pair that is
          // not hex is passed over without adding text.
          if (pos_ + 2 > in_.size()) return false;
          bool ok = false;
          const int v = in_.mid(pos_, 2).toInt(&ok, 16);
          pos_ += 2;
          if (ok) textByte(static_cast<unsigned char>(v));
          return true;
        }
        case '*':
          // Directly after '{' this marks an optional destination, whose contents are skipped.
          if (first) state_.Dest = Destination::Skip;
          return true;
        // A non-breaking space and a non-breaking hyphen; the optional hyphen below them is
        // dropped.
        case '~': textChar(QChar(0x00A0)); return true;
        case '_': textChar(QChar(0x2011)); return true;
        case '-': return true;
        case '\\': case '{': case '}': textChar(QLatin1Char(c)); return true;
        case '\r': case '\n': paragraph(); return true;
        default: return true;
      }
    }
    const int start = pos_;
    while (pos_ < in_.size() && isLetter(in_[pos_]) && pos_ - start < 32) ++pos_;
    const QByteArray word = in_.mid(start, pos_ - start);
    bool hasParam = false;
    long long param = 0;
    if (pos_ < in_.size() && (in_[pos_] == '-' || isDigit(in_[pos_]))) {
      const bool negative = in_[pos_] == '-';
      if (negative) ++pos_;
      int digits = 0;
      while (pos_ < in_.size() && isDigit(in_[pos_])) {
        // Digits after the tenth are consumed but not counted, so param cannot overflow.
        // 99999999999 becomes 9999999999 here and is then clamped to 2147483647.
        if (digits < 10) param = param * 10 + (in_[pos_] - '0');
        ++digits;
        ++pos_;
      }
      // A minus sign without digits is consumed but gives no parameter.
      hasParam = digits > 0;
      if (negative) param = -param;
    }
    // One space belongs to the control word as its end mark; a second one would be text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    const bool first = pendingDestination_;
    pendingDestination_ = false;
    return apply(word, hasParam, int(std::clamp<long long>(param, INT32_MIN, INT32_MAX)), first);
  }

  bool apply(const QByteArray& w, bool hasParam, int p, bool firstInGroup) {
    // Handled first, and in skipped groups too, because the raw bytes may contain braces that
    // would upset the group count.
    if (w == "bin") {
      // Binary data is skipped; its length must fit in what is left.
      if (p < 0 || p > in_.size() - pos_) return false;
      pos_ += p;
      return true;
    }
    // These names count only as the first word of a group. Groups nested inside start from the
    // same state and so are skipped with it.
    if (firstInGroup && isSkippedDestination(w)) {
      state_.Dest = Destination::Skip;
      return true;
    }
    if (w == "deff" && hasParam) {
      defaultFont_ = p;
      return true;
    }
    if (w == "fonttbl") {
      state_.Dest = Destination::FontTable;
      return true;
    }
    if (w == "colortbl") {
      state_.Dest = Destination::ColorTable;
      // Each entry starts as untouched black, so components that are left out count as 0.
      colors_.clear();
      entry_ = QColor(0, 0, 0);
      entryTouched_ = false;
      return true;
    }
    // Unicode characters stand in font names as well as in the text.
    if (w == "uc" && hasParam) {
      state_.SkipAfterUnicode = std::clamp(p, 0, 16);
      return true;
    }
    if (w == "u" && hasParam) {
      // The parameter is a signed 16-bit number, so codes from 32768 up arrive negative: -3913
      // stands for 61623. Characters beyond 16 bits come as two such words, one per surrogate.
      textChar(QChar(char16_t(p < 0 ? p + 65536 : p)));
      skipFallback(state_.SkipAfterUnicode);
      return true;
    }
    if (state_.Dest == Destination::Skip) return true;
    if (state_.Dest == Destination::FontTable) {
      // In the font table \f opens an entry, whose name then arrives through textChar(); in the
      // text the same word selects a font.
      if (w == "f" && hasParam) {
        fontIndex_ = p;
        fontName_.clear();
      }
      return true;
    }
    if (state_.Dest == Destination::ColorTable) {
      const int v = std::clamp(p, 0, 255);
      if (w == "red") { entry_.setRed(v); entryTouched_ = true; }
      else if (w == "green") { entry_.setGreen(v); entryTouched_ = true; }
      else if (w == "blue") { entry_.setBlue(v); entryTouched_ = true; }
      return true;
    }
    // A switch without a parameter turns on, and 0 turns it off: \b and \b0.
    const bool on = !hasParam || p != 0;
    CharState& ch = state_.Char;
    ParaState& pa = state_.Para;
    if (w == "par") paragraph();
    else if (w == "line") textChar(QChar(QChar::LineSeparator));
    else if (w == "tab") textChar(QLatin1Char('\t'));
    else if (w == "plain") ch = CharState{};
    else if (w == "pard") pa = ParaState{};
    else if (w == "f" && hasParam) ch.Font = p;
    else if (w == "fs" && hasParam) ch.HalfPoints = std::clamp(p, 2, 3276);
    else if (w == "b") ch.Bold = on;
    else if (w == "i") ch.Italic = on;
    else if (w == "ul") ch.Underline = on;
    else if (w == "ulnone") ch.Underline = false;
    else if (w == "strike") ch.Strike = on;
    else if (w == "cf" && hasParam) ch.Color = std::max(p, 0);
    else if (w == "highlight" && hasParam) ch.Highlight = std::max(p, 0);
    else if (w == "ql") pa.Align = Qt::AlignLeft;
    else if (w == "qc") pa.Align = Qt::AlignHCenter;
    else if (w == "qr") pa.Align = Qt::AlignRight;
    else if (w == "qj") pa.Align = Qt::AlignJustify;
    else if (w == "li" && hasParam) pa.LeftTwips = p;
    else if (w == "ri" && hasParam) pa.RightTwips = p;
    else if (w == "fi" && hasParam) pa.FirstTwips = p;
    // Unknown words are passed over, so newer or unusual RTF still yields its text.
    return true;
  }

  // The fallback characters after \uN: plain bytes and \'hh each count one.
  void skipFallback(int n) {
    // Stops early at a brace or at another control word, since those are never fallback. Line
    // breaks are passed over without being counted.
    while (n > 0 && pos_ < in_.size()) {
      const char c = in_[pos_];
      if (c == '{' || c == '}') return;
      if (c == '\\') {
        if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\'') pos_ += 4;
        else return;
      } else if (c == '\r' || c == '\n') {
        ++pos_;
        continue;
      } else {
        ++pos_;
      }
      --n;
    }
    // The jump of 4 over \'hh can pass the end of cut-short input.
    pos_ = std::min(pos_, int(in_.size()));
  }

  static bool isSkippedDestination(const QByteArray& w) {
    static const char* const names[] = {"stylesheet", "info",      "pict",          "header",    "footer",
                                        "headerl",    "headerr",   "headerf",       "footerl",   "footerr",
                                        "footerf",    "listtable", "listoverridetable", "rsidtbl", "generator",
                                        "xmlnstbl",   "themedata", "colorschememapping", "latentstyles",
                                        "datastore",  "pgdsctbl",  "object",        "fldinst",   "footnote",
                                        "field",      "mmathPr",   "filetbl",       "revtbl",    "pntext",
                                        "pntxtb",     "pntxta",    "shp",           "nonshppict", "bkmkstart",
                                        "bkmkend",    "annotation", "atnid",        "atnauthor", "company",
                                        "operator",   "title",     "author",        "userprops"};
    for (const char* n : names)
      if (w == n) return true;
    return false;
  }

  void endDestinationEntry() {
    // Covers an entry closed by '}' without a semicolon. After a semicolon fontIndex_ is -1 and
    // nothing is left to do.
    if (state_.Dest == Destination::FontTable && fontIndex_ >= 0 && !fontName_.isEmpty()) finishFont();
  }

  void finishFont() {
    QString name = fontName_.trimmed();
    if (name.endsWith(QLatin1Char(';'))) name.chop(1);
    // A repeated index replaces the earlier name.
    if (fontIndex_ >= 0 && !name.isEmpty()) fonts_.insert(fontIndex_, name);
    fontName_.clear();
  }

  // Bytes are taken as Windows-1252 whichever font is selected.
  void textByte(unsigned char b) { textChar(QChar(cp1252ToUnicode(b))); }

  void textChar(QChar c) {
    // Control characters (from \'00 or \u1) are neither text nor part of a
    // font's name: the writer cannot write them and the editor would show
    // boxes. The tab is text, but no part of a name.
    if (c.unicode() < 0x20 && (c != QLatin1Char('\t') || state_.Dest != Destination::Text)) return;
    switch (state_.Dest) {
      case Destination::Skip: return;
      case Destination::FontTable:
        if (c == QLatin1Char(';')) {
          finishFont();
          fontIndex_ = -1;
        } else {
          fontName_.append(c);
        }
        return;
      case Destination::ColorTable:
        if (c == QLatin1Char(';')) {
          // An entry without any component becomes an invalid colour, meaning automatic. In
          // "{\colortbl ;\red255;}" index 0 is automatic and index 1 is red.
          colors_.push_back(entryTouched_ ? entry_ : QColor());
          entry_ = QColor(0, 0, 0);
          entryTouched_ = false;
        }
        return;
      case Destination::Text:
        break;
    }
    // The collected text must go out with its old format before runState_ takes the new one.
    if (!text_.isEmpty() && !sameFormat(runState_, state_.Char)) flushText();
    if (text_.isEmpty()) runState_ = state_.Char;
    blockFormatPending(state_.Para);
    text_.append(c);
    lastWasPar_ = false;
  }

  // Must compare all fields of CharState; a field left out here would let text of different
  // formats merge into one run.
  static bool sameFormat(const CharState& a, const CharState& b) {
    return a.Font == b.Font && a.HalfPoints == b.HalfPoints && a.Bold == b.Bold && a.Italic == b.Italic &&
           a.Underline == b.Underline && a.Strike == b.Strike && a.Color == b.Color && a.Highlight == b.Highlight;
  }

  QTextCharFormat charFormat(const CharState& s) const {
    QTextCharFormat f;
    const int font = s.Font >= 0 ? s.Font : defaultFont_;
    // A font number missing from the table leaves the family unset.
    if (fonts_.contains(font)) f.setFontFamilies(QStringList{fonts_.value(font)});
    f.setFontPointSize(s.HalfPoints / 2.0);
    f.setFontWeight(s.Bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.Italic);
    f.setFontUnderline(s.Underline);
    f.setFontStrikeOut(s.Strike);
    // Index 0, an index past the table and an automatic entry all leave the colour unset.
    if (s.Color > 0 && s.Color < int(colors_.size()) && colors_[size_t(s.Color)].isValid())
      f.setForeground(colors_[size_t(s.Color)]);
    if (s.Highlight > 0 && s.Highlight < int(colors_.size()) && colors_[size_t(s.Highlight)].isValid())
      f.setBackground(colors_[size_t(s.Highlight)]);
    return f;
  }

  static QTextBlockFormat blockFormat(const ParaState& p) {
    QTextBlockFormat f;
    f.setAlignment(p.Align);
    // At 96 dots per inch, 720 twips would become 48 pixels.
    f.setLeftMargin(p.LeftTwips / TwipsPerLayoutPixel);
    f.setRightMargin(p.RightTwips / TwipsPerLayoutPixel);
    f.setTextIndent(p.FirstTwips / TwipsPerLayoutPixel);
    return f;
  }

  // The paragraph takes the format in force at its first character or at
  // its \par.
  void blockFormatPending(const ParaState& p) {
    if (blockFormatted_) return;
    cursor_.setBlockFormat(blockFormat(p));
    blockFormatted_ = true;
  }

  void flushText() {
    if (text_.isEmpty()) return;
    cursor_.insertText(text_, charFormat(runState_));
    text_.clear();
  }

  void paragraph() {
    // A paragraph end inside a table or a skipped group must not break the text.
    if (state_.Dest != Destination::Text) return;
    flushText();
    blockFormatPending(state_.Para);
    // An empty paragraph keeps the character format in force at its \par
    // (its height, and what typing there starts with).
    if (cursor_.block().length() <= 1) cursor_.setBlockCharFormat(charFormat(state_.Char));
    // The new paragraph starts with a plain block format; clearing blockFormatted_ lets its first
    // character or its \par set the real one.
    cursor_.insertBlock(QTextBlockFormat(), charFormat(state_.Char));
    blockFormatted_ = false;
    lastWasPar_ = true;
  }

  static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  const QByteArray& in_;
  QTextDocument& doc_;
  QTextCursor cursor_;
  int pos_ = 0;
  GroupState state_;
  std::vector<GroupState> stack_;
  // True from '{' until the next control or character, which is how a word is known to be the
  // first in its group.
  bool pendingDestination_ = false;
  QMap<int, QString> fonts_;
  int defaultFont_ = 0;
  // The font table entry being read, or -1 between entries.
  int fontIndex_ = -1;
  QString fontName_;
  std::vector<QColor> colors_;
  QColor entry_{0, 0, 0};
  // Tells an automatic entry from one that spells out black.
  bool entryTouched_ = false;
  QString text_;
  // The format of the characters waiting in text_, which may differ from the current one in
  // state_.
  CharState runState_;
  bool blockFormatted_ = false;
  bool lastWasPar_ = false;
};

// ---- Writing -----------------------------------------------------------------

class RtfWriter {
public:
  // The body comes first because font and colour numbers are handed out as formats are met, and
  // the header needs the complete lists. The lists are never cleared, so a writer serves one
  // document.
  QByteArray run(const QTextDocument& doc) {
    QByteArray body;
    bool firstBlock = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
      if (!firstBlock) body += "\\par\r\n";
      firstBlock = false;
      paragraph(body, b.blockFormat());
      bool any = false;
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (!f.isValid()) continue;
        run(body, f.charFormat());
        text(body, f.text());
        any = true;
      }
      // An empty paragraph has no fragments, so its own character format is written to preserve
      // its height.
      if (!any) run(body, b.charFormat());
    }
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl";
    for (int i = 0; i < fonts_.size(); ++i)
      out += "{\\f" + QByteArray::number(i) + "\\fnil " + escaped(fonts_[i]) + ";}";
    out += "}\r\n";
    if (!colors_.isEmpty()) {
      // The empty first entry is the automatic colour at index 0, which is why colorIndex() counts
      // from 1.
      out += "{\\colortbl ;";
      for (const QColor& c : colors_)
        out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green()) + "\\blue" +
               QByteArray::number(c.blue()) + ";";
      out += "}\r\n";
    }
    out += "\\uc1" + body + "\\par\r\n}\r\n";
    return out;
  }

private:
  void paragraph(QByteArray& out, const QTextBlockFormat& f) {
    // Resets what the paragraph before had set, so zero indents need not be written.
    out += "\\pard";
    const Qt::Alignment a = f.alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignHCenter) out += "\\qc";
    else if (a & Qt::AlignRight) out += "\\qr";
    else if (a & Qt::AlignJustify) out += "\\qj";
    else out += "\\ql";
    const auto twips = [](double px) { return QByteArray::number(RoundPixel(px * TwipsPerLayoutPixel)); };
    if (f.leftMargin() != 0) out += "\\li" + twips(f.leftMargin());
    if (f.rightMargin() != 0) out += "\\ri" + twips(f.rightMargin());
    if (f.textIndent() != 0) out += "\\fi" + twips(f.textIndent());
  }

  void run(QByteArray& out, const QTextCharFormat& f) {
    // Resets the character format, so only attributes that are on have to follow.
    out += "\\plain";
    const QStringList families = f.fontFamilies().toStringList();
    const QString family = families.isEmpty() ? f.font().family() : families.first();
    out += "\\f" + QByteArray::number(fontIndex(family));
    const double points = f.fontPointSize() > 0 ? f.fontPointSize() : 12.0;
    // Half-points, rounded: 10.5 points give 21. The minimum of 2 is also the smallest size the
    // reader accepts.
    out += "\\fs" + QByteArray::number(std::max(2, RoundPixel(points * 2)));
    // RTF has just bold or not bold, so a weight below Bold is written as normal.
    if (f.fontWeight() >= QFont::Bold) out += "\\b";
    if (f.fontItalic()) out += "\\i";
    if (f.fontUnderline()) out += "\\ul";
    if (f.fontStrikeOut()) out += "\\strike";
    if (f.hasProperty(QTextFormat::ForegroundBrush) && f.foreground().style() != Qt::NoBrush)
      out += "\\cf" + QByteArray::number(colorIndex(f.foreground().color()));
    if (f.hasProperty(QTextFormat::BackgroundBrush) && f.background().style() != Qt::NoBrush)
      out += "\\highlight" + QByteArray::number(colorIndex(f.background().color()));
    // Ends the last control word; without it a text starting with "5" would turn \fs24 into
    // \fs245.
    out += ' ';
  }

  void text(QByteArray& out, const QString& s) {
    for (QChar c : s) {
      const char16_t u = c.unicode();
      if (u == '\\' || u == '{' || u == '}') {
        out += '\\';
        out += char(u);
      } else if (u == '\t') {
        out += "\\tab ";
      } else if (u == QChar::LineSeparator || u == '\n') {
        out += "\\line ";
      } else if (u == QChar::ParagraphSeparator) {
        out += "\\par ";
      } else if (u == 0x00A0) {
        out += "\\~";
      } else if (u >= 0x20 && u < 0x80) {
        out += char(u);
      } else {
        const QByteArray b = toCp1252(QString(c));
        if (u >= 0x80 && b.size() == 1 && b[0] != '?') {
          out += "\\'" + QByteArray::number(static_cast<unsigned char>(b[0]), 16).rightJustified(2, '0');
        } else if (u >= 0x20) {
          out += "\\u" + QByteArray::number(int(int16_t(u))) + "\\'3f";
        }
      }
    }
  }

  QByteArray escaped(const QString& name) {
    QByteArray out;
    text(out, name);
    return out;
  }

  // Fonts are numbered in order of first use, so \deff0 names the one met first.
  int fontIndex(const QString& family) {
    int i = int(fonts_.indexOf(family));
    if (i < 0) {
      fonts_.append(family);
      i = int(fonts_.size()) - 1;
    }
    return i;
  }

  int colorIndex(const QColor& c) {
    // Compared as opaque RGB, so colours differing only in transparency share an entry.
    const QColor rgb = c.toRgb();
    for (int i = 0; i < colors_.size(); ++i)
      if (colors_[i].rgb() == rgb.rgb()) return i + 1;
    colors_.append(rgb);
    return int(colors_.size());
  }

  QStringList fonts_;
  QList<QColor> colors_;
};

}  // namespace

bool ReadRichText(const QByteArray& rtf, QTextDocument& document) {
  // Indents are converted to pixels of this resolution, so the document must be laid out at it.
  UseRichTextLayoutResolution(document);
  RtfReader reader(rtf, document);
  return reader.run();
}

QByteArray WriteRichText(const QTextDocument& document) {
  // An empty document gives no bytes at all. ReadRichText answers false for those, but leaves the
  // document empty as well.
  if (document.isEmpty()) return {};
  RtfWriter writer;
  return writer.run(document);
}

QString RichTextPlainText(const QByteArray& rtf) {
  QTextDocument doc;
  // The result is ignored on purpose of keeping what could be read: damaged RTF still gives its
  // text up to the fault.
  ReadRichText(rtf, doc);
  QString text;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    text += b.text();
    // Line feeds stand between paragraphs, with none after the last.
    if (b.next().isValid()) text += QLatin1Char('\n');
  }
  return text;
}

void UseRichTextLayoutResolution(QTextDocument& document) {
  // A device of a fixed resolution that text is laid out for.
  static QImage device = [] {
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    // Images store their resolution per metre: 96 dots per inch would be 3780.
    const int dotsPerMeter = RoundPixel(RichTextLayoutDpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
  }();
  // The layout keeps the pointer, so the device is static and shared by all documents.
  document.documentLayout()->setPaintDevice(&device);
}

}  // namespace wl
