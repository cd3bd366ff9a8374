#pragma once
// A reader of the plain XML that GPS software writes its tracks in: UTF-8,
// elements, attributes, text, CDATA sections, comments, the five predefined
// entities and character references, namespace prefixes. It reads a track
// of a million points several times faster than QXmlStreamReader, and gives
// the same elements, names, attribute values and text.
//
// Anything outside that subset, and anything not well formed, it does not
// read: it stops and says it refused (a declared encoding other than UTF-8,
// a document type, processing instructions, undeclared prefixes, bytes that
// are not UTF-8, a document cut short...). The caller then reads the input
// again with QXmlStreamReader, which reads what it can and words the errors.
#include <QIODevice>
#include <QLatin1StringView>
#include <QString>
#include <string>
#include <vector>

namespace wl {

class TrackXmlScanner {
public:
  enum Token { Other, StartElement, EndElement, Characters, Invalid };

  // Reads the device from where it stands, a block at a time.
  explicit TrackXmlScanner(QIODevice& device);

  // The next element start or end or piece of text; Invalid at the end of
  // the document, after a refusal and after stop(). Comments, the
  // declaration and white space outside the root give no token.
  Token readNext();
  // True once the document is read, refused or stopped.
  bool atEnd() const { return state_ != Reading; }
  bool refused() const { return state_ == Refused; }
  // Ends the reading (the user cancelled); not a refusal.
  void stop();

  // The local name of the element just started or ended.
  QStringView name() const { return name_; }
  // The text just read (entities and line ends resolved).
  QStringView text() const { return text_; }
  // The value of the start tag's attribute of this qualified name (not a
  // namespace declaration); empty when there is none.
  QString attribute(QLatin1StringView qualifiedName) const;
  // Whether a namespace declaration or attribute value of the start tag
  // contains the text.
  bool declarationOrAttributeContains(const QString& part) const;

  // At a start tag: the text of the element and of all elements in it, read
  // to its end tag.
  QString readElementText();
  // At a start tag: reads to its end tag.
  void skipCurrentElement();

  // Bytes of the device read so far.
  qint64 position() const { return dropped_ + qint64(pos_); }

private:
  enum State { Reading, Finished, Refused, Stopped };
  enum class Step { Done, NeedMore, Refuse };
  enum class Region { Text, CData, AttributeValue };
  struct Attribute {
    std::string qualifiedName;
    QString value;
    bool declaration = false;
  };
  struct Prefix {
    std::string name;
    int depth = 0;
  };

  bool more();
  Token refuse();
  Token atEndOfInput();
  Step needMore() const;
  Step qualifiedName(size_t& i) const;
  void closeElement();
  Step startTag(Token& token);
  Step endTag(Token& token);
  Step comment();
  Step cdata(Token& token);
  Step declaration();
  Step characters(Token& token);
  bool decode(size_t from, size_t to, Region region, QString& out);
  bool prefixDeclared(std::string_view prefix) const;
  void setName(std::string_view qualifiedName);

  QIODevice& device_;
  std::string buffer_;
  size_t pos_ = 0;
  qint64 dropped_ = 0;
  bool eof_ = false;
  bool readError_ = false;
  State state_ = Reading;
  bool started_ = false;    // past the byte-order mark and declaration
  bool rootSeen_ = false;
  bool pendingEnd_ = false;  // an empty-element tag ends at the next read
  // The qualified names of the open elements, end to end, and where each
  // starts.
  std::string open_;
  std::vector<size_t> openStarts_;
  std::vector<Prefix> prefixes_;
  std::vector<Attribute> attributes_;
  size_t attributeCount_ = 0;
  QString name_;
  QString text_;
  std::string scratch_;
};

}  // namespace wl
