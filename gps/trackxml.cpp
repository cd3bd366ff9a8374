/*
 * Turns a stream of XML bytes into a sequence of element starts, element ends and texts, one for
 * each call of readNext. Each call looks at the byte at pos_ and runs the step for that construct,
 * which either completes and moves pos_ past it, asks for more bytes, or refuses. A step that asks
 * for more leaves pos_ alone and is run again from its beginning once more() has added bytes, so
 * steps touch the stack of open elements and prefixes only after seeing their whole construct.
 * Text passes through decode, which checks it and converts it to UTF-16. Refusing, finishing and
 * stopping are final: after them readNext gives nothing but Invalid.
 */
#include "gps/trackxml.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace wl {

namespace {

// Read a block at a time; a text longer than the buffer doubles the read.
constexpr qint64 Block = 1 << 20;
// More attributes than this in one tag are left to the other reader (the
// duplicate check is quadratic).
constexpr size_t MostAttributes = 64;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// ASCII names only. The colon is left out because qualifiedName() handles it, and a name with
// other letters leads to a refusal.
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool isXmlChar(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the UTF-8 sequence of a character allowed in XML at p, 0
// when it is not one (malformed, overlong, a surrogate, cut short).
size_t characterLength(const char* p, size_t available) {
  // Plain char may be signed, which would make bytes from 0x80 up negative in the comparisons
  // below. The first byte is read unchecked, so callers pass at least one.
  const auto b = [p](size_t i) { return static_cast<unsigned char>(p[i]); };
  const unsigned char c = b(0);
  if (c < 0x80) return isXmlChar(c) ? 1 : 0;
  size_t length = 0;
  char32_t code = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and lead bytes above 0xF4 only codes beyond
  // 0x10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  if (available < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b(i) & 0x3F);
  }
  // The smallest code that needs each length, indexed by length. The bytes E0 80 AF decode to
  // 0x2F, which is below 0x800 and so is rejected as overlong.
  constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < Least[length] || !isXmlChar(code)) return 0;
  return length;
}

// Expects a code that referenced() has already checked. 0xE9, for example, becomes the two bytes
// C3 A9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// The character of a reference's name ("amp", "#38", "#x26"); 0 when it is
// not one the reader takes.
char32_t referenced(std::string_view name) {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  if (name.size() < 2 || name[0] != '#') return 0;
  // Only a small "x" marks hexadecimal. In "#X26" the "X" is then taken for a decimal digit and
  // fails.
  const bool hex = name[1] == 'x';
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  char32_t code = 0;
  for (const char d : digits) {
    int v = -1;
    if (d >= '0' && d <= '9')
      v = d - '0';
    else if (hex && d >= 'a' && d <= 'f')
      v = d - 'a' + 10;
    else if (hex && d >= 'A' && d <= 'F')
      v = d - 'A' + 10;
    if (v < 0) return 0;
    code = code * (hex ? 16 : 10) + char32_t(v);
    // Checked after each digit, so the next multiplication stays far within 32 bits however many
    // digits follow.
    if (code > 0x10FFFF) return 0;
  }
  // "#0" is not an XML character either, so 0 can stand for failure without ambiguity.
  return isXmlChar(code) ? code : 0;
}

// ASCII into UTF-16, reusing the string's room.
void widen(const char* p, size_t length, QString& out) {
  out.resize(qsizetype(length));
  // data() detaches a shared string, so a QString copied out earlier keeps its text. Views from
  // name() and text() do not: they hold only until the next read.
  char16_t* d = reinterpret_cast<char16_t*>(out.data());
  for (size_t i = 0; i < length; ++i) d[i] = char16_t(static_cast<unsigned char>(p[i]));
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

}  // namespace

// The device is kept by reference and must outlive the scanner.
TrackXmlScanner::TrackXmlScanner(QIODevice& device) : device_(device) {}

void TrackXmlScanner::stop() {
  // A refusal or a finished document stays what it was, so refused() still answers correctly after
  // a late stop().
  if (state_ == Reading) state_ = Stopped;
}

QString TrackXmlScanner::attribute(QLatin1StringView qualifiedName) const {
  const std::string_view wanted(qualifiedName.data(), size_t(qualifiedName.size()));
  // Goes by attributeCount_, not the vector's size, since slots beyond it still hold values of
  // earlier tags. The prefix is part of the comparison: "a:lat" does not answer to "lat".
  for (size_t i = 0; i < attributeCount_; ++i)
    if (!attributes_[i].declaration && attributes_[i].qualifiedName == wanted) return attributes_[i].value;
  return {};
}

bool TrackXmlScanner::declarationOrAttributeContains(const QString& part) const {
  for (size_t i = 0; i < attributeCount_; ++i)
    if (attributes_[i].value.contains(part)) return true;
  return false;
}

// Joins the pieces, so `<a>x<b>y</b></a>` gives "xy". If the input is refused on the way, the text
// gathered so far is returned, and the caller has to ask refused().
QString TrackXmlScanner::readElementText() {
  QString out;
  int depth = 0;
  while (!atEnd()) {
    const Token token = readNext();
    if (token == Characters) {
      out += text_;
    } else if (token == StartElement) {
      ++depth;
    } else if (token == EndElement) {
      if (depth == 0) break;
      --depth;
    }
  }
  return out;
}

// The skipped content is still parsed and checked in full, so malformed XML inside it refuses the
// input as anywhere else.
void TrackXmlScanner::skipCurrentElement() {
  int depth = 0;
  while (!atEnd()) {
    const Token token = readNext();
    if (token == StartElement) {
      ++depth;
    } else if (token == EndElement) {
      if (depth == 0) break;
      --depth;
    }
  }
}

// Drops the bytes before pos_ and appends a new read. This moves the buffer, so no offset, pointer
// or view into it may be kept across a call.
bool TrackXmlScanner::more() {
  if (eof_) return false;
  if (pos_ > 0) {
    buffer_.erase(0, pos_);
    // position() stays the same: what pos_ loses, dropped_ gains.
    dropped_ += qint64(pos_);
    pos_ = 0;
  }
  const size_t had = buffer_.size();
  // With 3 MiB left over, the next read asks for 3 MiB. Doubling keeps the repeated scans of one
  // long text from growing quadratically.
  const qint64 want = std::max<qint64>(Block, qint64(had));
  buffer_.resize(had + size_t(want));
  const qint64 got = device_.read(buffer_.data() + had, want);
  buffer_.resize(had + size_t(std::max<qint64>(got, 0)));
  // No bytes and an error both end the input; readError_ tells them apart, so that a failed read
  // is not taken for a complete document.
  if (got <= 0) {
    eof_ = true;
    readError_ = got < 0;
    return false;
  }
  return true;
}

TrackXmlScanner::Token TrackXmlScanner::refuse() {
  state_ = Refused;
  return Invalid;
}

TrackXmlScanner::Token TrackXmlScanner::atEndOfInput() {
  // A complete document has had a root element and has closed it. Empty input is therefore
  // refused.
  if (readError_ || !rootSeen_ || !openStarts_.empty()) return refuse();
  state_ = Finished;
  return Invalid;
}

// After the end of the input an unfinished construct can never be completed. Asking again would
// keep readNext looping forever.
TrackXmlScanner::Step TrackXmlScanner::needMore() const { return eof_ ? Step::Refuse : Step::NeedMore; }

TrackXmlScanner::Token TrackXmlScanner::readNext() {
  if (state_ != Reading) return Invalid;
  // `<a/>` gives StartElement in one call and EndElement here in the next, before any further
  // input is looked at.
  if (pendingEnd_) {
    pendingEnd_ = false;
    closeElement();
    return EndElement;
  }
  for (;;) {
    Token token = Other;
    Step step = Step::Done;
    if (!started_) {
      step = declaration();
    } else if (pos_ >= buffer_.size()) {
      if (!more()) return atEndOfInput();
      continue;
    } else if (buffer_[pos_] != '<') {
      // Three bytes are needed to tell the constructs apart, and even the shortest tag, `<a>`, has
      // three.
      step = characters(token);
    } else if (pos_ + 2 >= buffer_.size()) {
      step = needMore();
    } else {
      const char c = buffer_[pos_ + 1];
      if (c == '/')
        step = endTag(token);
      else if (c == '!')
        step = buffer_[pos_ + 2] == '-' ? comment() : cdata(token);
      else if (c == '?')
        step = Step::Refuse;  // a processing instruction, or a declaration out of place
      else
        step = startTag(token);
    }
    if (step == Step::Refuse) return refuse();
    if (step == Step::NeedMore) {
      more();  // at the end of the input the step is taken again, and then refuses
      continue;
    }
    // Comments, the declaration and white space outside the root leave the token at Other, and the
    // loop goes on to the next construct.
    if (token != Other) return token;
  }
}

// Runs once, before any other step. It never asks for more bytes: a declaration that does not
// close within what is buffered is refused.
TrackXmlScanner::Step TrackXmlScanner::declaration() {
  // Enough for a byte-order mark and any declaration the reader takes.
  while (buffer_.size() - pos_ < 256 && more()) {
  }
  std::string_view rest(buffer_.data() + pos_, buffer_.size() - pos_);
  if (rest.starts_with("\xEF\xBB\xBF")) rest.remove_prefix(3);
  // The length of the byte-order mark, 3 or 0.
  size_t used = buffer_.size() - pos_ - rest.size();
  if (rest.starts_with("<?xml") && rest.size() > 5 && isSpace(rest[5])) {
    const size_t close = rest.find("?>");
    if (close == std::string_view::npos) return Step::Refuse;
    std::string_view d = rest.substr(5, close - 5);
    used += close + 2;
    // ' name = "value"' in turn; false when the next one is not that name.
    auto pair = [&d](std::string_view name, std::string_view& value) {
      size_t i = 0;
      while (i < d.size() && isSpace(d[i])) ++i;
      // White space is required before each name. On any failure d is left as it was, so an absent
      // optional part does not disturb the check for the next one.
      if (i == 0 || d.substr(i, name.size()) != name) return false;
      i += name.size();
      while (i < d.size() && isSpace(d[i])) ++i;
      if (i >= d.size() || d[i] != '=') return false;
      ++i;
      while (i < d.size() && isSpace(d[i])) ++i;
      if (i >= d.size() || (d[i] != '"' && d[i] != '\'')) return false;
      const size_t end = d.find(d[i], i + 1);
      if (end == std::string_view::npos) return false;
      value = d.substr(i + 1, end - i - 1);
      d.remove_prefix(end + 1);
      return true;
    };
    std::string_view value;
    if (!pair("version", value) || value != "1.0") return Step::Refuse;
    if (pair("encoding", value) && !equalsIgnoringCase(value, "UTF-8")) return Step::Refuse;
    if (pair("standalone", value) && value != "yes" && value != "no") return Step::Refuse;
    // Whatever is left was not recognised in its place, such as an encoding given after
    // standalone.
    if (!std::all_of(d.begin(), d.end(), isSpace)) return Step::Refuse;
  }
  pos_ += used;
  started_ = true;
  return Step::Done;
}

// Moves i to the first character after the name. A name that touches the end of the buffer may
// continue in the next read, so it counts as unfinished.
TrackXmlScanner::Step TrackXmlScanner::qualifiedName(size_t& i) const {
  const size_t n = buffer_.size();
  for (int part = 0; part < 2; ++part) {
    if (i >= n) return needMore();
    if (!isNameStart(buffer_[i])) return Step::Refuse;
    ++i;
    while (i < n && isNameChar(buffer_[i])) ++i;
    if (i >= n) return needMore();
    if (buffer_[i] != ':') return Step::Done;
    // One colon at most: "a:b" passes, "a:b:c" does not.
    if (part == 1) return Step::Refuse;
    ++i;
  }
  return Step::Done;
}

// closeElement() removes the prefixes of each element it closes, so whatever is in the list is in
// scope.
bool TrackXmlScanner::prefixDeclared(std::string_view prefix) const {
  return std::any_of(prefixes_.begin(), prefixes_.end(), [prefix](const Prefix& p) { return p.name == prefix; });
}

void TrackXmlScanner::setName(std::string_view qualifiedName) {
  const size_t colon = qualifiedName.find(':');
  if (colon != std::string_view::npos) qualifiedName.remove_prefix(colon + 1);
  widen(qualifiedName.data(), qualifiedName.size(), name_);
}

void TrackXmlScanner::closeElement() {
  // Counted before the element is removed, this equals the depth startTag() stored with its
  // prefixes. Deeper declarations are already gone, so the ones to remove stand at the back.
  const int depth = int(openStarts_.size());
  while (!prefixes_.empty() && prefixes_.back().depth == depth) prefixes_.pop_back();
  // The name has to be taken before open_ is cut. With open_ "gpxtrk" and starts 0 and 3, it is
  // "trk", and "gpx" remains.
  setName(std::string_view(open_).substr(openStarts_.back()));
  open_.resize(openStarts_.back());
  openStarts_.pop_back();
}

// Works in two passes: the first finds the end of the tag and decodes the attributes, and may ask
// for more bytes; the second checks names and prefixes and opens the element. A repeat of the
// first pass is harmless because it starts the attribute list anew.
TrackXmlScanner::Step TrackXmlScanner::startTag(Token& token) {
  const size_t n = buffer_.size();
  const char* b = buffer_.data();
  size_t i = pos_ + 1;
  const size_t nameStart = i;
  if (const Step s = qualifiedName(i); s != Step::Done) return s;
  const std::string_view name(b + nameStart, i - nameStart);
  // The slots are kept and overwritten, which saves allocating their strings for each tag.
  attributeCount_ = 0;
  bool empty = false;
  for (;;) {
    bool space = false;
    while (i < n && isSpace(b[i])) {
      ++i;
      space = true;
    }
    if (i >= n) return needMore();
    if (b[i] == '>') {
      ++i;
      break;
    }
    if (b[i] == '/') {
      if (i + 1 >= n) return needMore();
      if (b[i + 1] != '>') return Step::Refuse;
      i += 2;
      empty = true;
      break;
    }
    if (!space || attributeCount_ == MostAttributes) return Step::Refuse;
    const size_t attributeStart = i;
    if (const Step s = qualifiedName(i); s != Step::Done) return s;
    const size_t attributeEnd = i;
    while (i < n && isSpace(b[i])) ++i;
    if (i >= n) return needMore();
    if (b[i] != '=') return Step::Refuse;
    ++i;
    while (i < n && isSpace(b[i])) ++i;
    if (i >= n) return needMore();
    if (b[i] != '"' && b[i] != '\'') return Step::Refuse;
    // The value is searched for its own quote character because it may contain ">" or the other
    // kind of quote.
    const void* close = std::memchr(b + i + 1, b[i], n - i - 1);
    if (!close) return needMore();
    const size_t valueEnd = size_t(static_cast<const char*>(close) - b);
    if (attributeCount_ == attributes_.size()) attributes_.emplace_back();
    Attribute& a = attributes_[attributeCount_++];
    a.qualifiedName.assign(b + attributeStart, attributeEnd - attributeStart);
    if (!decode(i + 1, valueEnd, Region::AttributeValue, a.value)) return Step::Refuse;
    i = valueEnd + 1;
  }
  // Past the root element nothing but comments and white space may follow.
  if (rootSeen_ && openStarts_.empty()) return Step::Refuse;
  // Namespace declarations first: they hold for the tag itself.
  const int depth = int(openStarts_.size()) + 1;
  for (size_t k = 0; k < attributeCount_; ++k) {
    Attribute& a = attributes_[k];
    const std::string_view qualified(a.qualifiedName);
    // Set for every attribute, since a reused slot still carries the flag of an earlier tag.
    a.declaration = qualified == "xmlns" || qualified.starts_with("xmlns:");
    // The two reserved namespaces are bound by the rules of XML alone.
    if (a.declaration && (a.value == u"http://www.w3.org/XML/1998/namespace" || a.value == u"http://www.w3.org/2000/xmlns/"))
      return Step::Refuse;
    // A default namespace needs no entry, as names without a prefix are not looked up.
    if (!qualified.starts_with("xmlns:")) continue;
    const std::string_view prefix = qualified.substr(6);
    if (prefix == "xml" || prefix == "xmlns" || a.value.isEmpty()) return Step::Refuse;
    prefixes_.push_back({std::string(prefix), depth});
  }
  auto prefixOf = [](std::string_view qualified) {
    const size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? std::string_view() : qualified.substr(0, colon);
  };
  // Without a colon, find() gives npos, and npos + 1 wraps to 0, which yields the whole name.
  auto localOf = [](std::string_view qualified) { return qualified.substr(qualified.find(':') + 1); };
  if (const std::string_view prefix = prefixOf(name); !prefix.empty() && !prefixDeclared(prefix))
    return Step::Refuse;
  for (size_t k = 0; k < attributeCount_; ++k) {
    const Attribute& a = attributes_[k];
    const std::string_view qualified(a.qualifiedName);
    if (!a.declaration) {
      const std::string_view prefix = prefixOf(qualified);
      // "xml" is bound without a declaration, so attributes like xml:lang pass.
      if (!prefix.empty() && prefix != "xml" && !prefixDeclared(prefix)) return Step::Refuse;
    }
    // The same name twice, or the same local name under two prefixes that
    // may stand for one namespace.
    for (size_t m = 0; m < k; ++m) {
      const Attribute& other = attributes_[m];
      if (other.qualifiedName == a.qualifiedName) return Step::Refuse;
      // Namespaces are not compared, so this also refuses pairs that may be well formed, such as
      // "x" beside "a:x", and leaves them to the other reader.
      if (!a.declaration && !other.declaration && localOf(other.qualifiedName) == localOf(qualified))
        return Step::Refuse;
    }
  }
  rootSeen_ = true;
  openStarts_.push_back(open_.size());
  open_.append(name);
  setName(name);
  pos_ = i;
  pendingEnd_ = empty;
  token = StartElement;
  return Step::Done;
}

TrackXmlScanner::Step TrackXmlScanner::endTag(Token& token) {
  const size_t n = buffer_.size();
  size_t i = pos_ + 2;
  const size_t nameStart = i;
  if (const Step s = qualifiedName(i); s != Step::Done) return s;
  const std::string_view name(buffer_.data() + nameStart, i - nameStart);
  while (i < n && isSpace(buffer_[i])) ++i;
  if (i >= n) return needMore();
  if (buffer_[i] != '>') return Step::Refuse;
  // The end tag must repeat the innermost open name exactly, prefix included.
  if (openStarts_.empty() || std::string_view(open_).substr(openStarts_.back()) != name) return Step::Refuse;
  pos_ = i + 1;
  closeElement();
  token = EndElement;
  return Step::Done;
}

TrackXmlScanner::Step TrackXmlScanner::comment() {
  if (buffer_.size() - pos_ < 4) return needMore();
  if (buffer_.compare(pos_, 4, "<!--") != 0) return Step::Refuse;
  // The search starts behind the opening dashes, so `<!-->` does not count as a closed comment.
  const size_t dashes = buffer_.find("--", pos_ + 4);
  if (dashes == std::string::npos || dashes + 2 >= buffer_.size()) return needMore();
  // "--" only as the end.
  if (buffer_[dashes + 2] != '>') return Step::Refuse;
  for (size_t i = pos_ + 4; i < dashes;) {
    const size_t length = characterLength(buffer_.data() + i, dashes - i);
    if (length == 0) return Step::Refuse;
    i += length;
  }
  pos_ = dashes + 3;
  return Step::Done;
}

TrackXmlScanner::Step TrackXmlScanner::cdata(Token& token) {
  if (buffer_.size() - pos_ < 9) return needMore();
  // A document type also arrives here, since its third character is not a dash, and is refused by
  // this comparison.
  if (buffer_.compare(pos_, 9, "<![CDATA[") != 0 || openStarts_.empty()) return Step::Refuse;
  const size_t end = buffer_.find("]]>", pos_ + 9);
  if (end == std::string::npos) return needMore();
  if (!decode(pos_ + 9, end, Region::CData, text_)) return Step::Refuse;
  pos_ = end + 3;
  token = Characters;
  return Step::Done;
}

TrackXmlScanner::Step TrackXmlScanner::characters(Token& token) {
  const char* b = buffer_.data();
  const void* lt = std::memchr(b + pos_, '<', buffer_.size() - pos_);
  // Text is held back until the next "<" is seen, so a piece is never split at the edge of a
  // block. Comments and CDATA sections do split it, into several tokens.
  if (!lt && !eof_) return Step::NeedMore;
  const size_t end = lt ? size_t(static_cast<const char*>(lt) - b) : buffer_.size();
  if (openStarts_.empty()) {
    // Outside the root: white space only.
    if (!std::all_of(b + pos_, b + end, isSpace)) return Step::Refuse;
    pos_ = end;
    return Step::Done;
  }
  if (!decode(pos_, end, Region::Text, text_)) return Step::Refuse;
  pos_ = end;
  token = Characters;
  return Step::Done;
}

// Checks and converts the bytes from `from` up to `to`. On failure `out` is left unchanged.
bool TrackXmlScanner::decode(size_t from, size_t to, Region region, QString& out) {
  const char* p = buffer_.data() + from;
  const size_t length = to - from;
  // Printable ASCII without references, markup or line ends to change: the
  // common case, widened as it stands.
  const bool attribute = region == Region::AttributeValue;
  // "]" is kept off the fast path because it may begin "]]>", and carriage returns because they
  // have to be changed.
  const bool plain = std::all_of(p, p + length, [attribute](char c) {
    return (c >= 0x20 && c < 0x7F && c != '&' && c != '<' && c != ']') || (!attribute && (c == '\n' || c == '\t'));
  });
  if (plain) {
    widen(p, length, out);
    return true;
  }
  scratch_.clear();
  for (size_t i = 0; i < length;) {
    const char c = p[i];
    if (c == '&' && region != Region::CData) {
      // The window of 12 bytes allows names of up to 10 characters, enough for "#x10FFFF". A
      // longer reference is refused.
      const size_t semicolon = std::string_view(p + i, std::min<size_t>(length - i, 12)).find(';');
      if (semicolon == std::string_view::npos) return false;
      const char32_t code = referenced(std::string_view(p + i + 1, semicolon - 1));
      if (code == 0) return false;
      // Appended directly, so a referenced character escapes the rules below: "&#10;" in an
      // attribute value stays a line feed, while a literal one becomes a space.
      appendUtf8(scratch_, code);
      i += semicolon + 1;
    } else if (c == '<' && region != Region::CData) {
      return false;
    } else if (c == '\r') {
      // Line ends as "\n"; white space in an attribute value as spaces.
      i += i + 1 < length && p[i + 1] == '\n' ? 2 : 1;
      // "\r\n" was consumed as a pair and gives one character; a lone "\r" gives one too.
      scratch_ += attribute ? ' ' : '\n';
    } else if (attribute && (c == '\n' || c == '\t')) {
      scratch_ += ' ';
      ++i;
    } else if (c == ']' && region == Region::Text && std::string_view(p + i, length - i).starts_with("]]>")) {
      return false;
    } else {
      const size_t n = characterLength(p + i, length - i);
      if (n == 0) return false;
      scratch_.append(p + i, n);
      i += n;
    }
  }
  out = QString::fromUtf8(scratch_);
  return true;
}

}  // namespace wl
