// A streaming reader for the XML parts of a workbook. It is fed a part's text
// piece by piece while the part is inflated and reports start tags, end tags
// and character data at once, so memory holds the element at hand rather than
// the whole part, and a bound is noticed the moment it is passed.
//
// It reads as a lenient tree parser does: element and attribute names exactly
// as written (prefix included, no namespace processing); the five predefined
// entities and character references resolved, any other reference left as
// written; line ends normalised (CR LF and CR become LF); tab, CR and LF in
// attribute values turned into spaces; comments and processing instructions
// skipped. A document type declaration is not read (package parts must not
// carry one), so no entity is ever expanded. A part that is not well-formed
// ends at the fault: what came before stays read and the elements still open
// are closed there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace lumora::batch {

struct XmlAttribute {
  std::string name;
  std::string value;
};

// What a reader of one kind of part does with the elements.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // Whether an attribute is handed over with its start tag; the others are
  // skipped without being kept.
  virtual bool keepsAttribute(std::string_view element, std::string_view attribute) const = 0;
  // A start tag with the kept attributes in document order. An empty-element
  // tag is reported as a start tag followed by its end tag.
  virtual core::Status startElement(std::string_view name, const std::vector<XmlAttribute>& attributes) = 0;
  virtual core::Status endElement() = 0;
  // An empty-element tag of a reported name: by default its start tag and
  // its end tag. A handler may answer it in one step, which matters for a
  // part of countless empty cells.
  virtual core::Status emptyElement(std::string_view name, const std::vector<XmlAttribute>& attributes) {
    if (auto status = startElement(name, attributes); !status) return status;
    return endElement();
  }
  // Character data inside elements (CDATA sections included), references
  // resolved; the data of one text node can arrive in several pieces.
  virtual core::Status characters(std::string_view text) = 0;
  // The names whose empty-element tags (<name/>) are reported; one of any
  // other name cannot matter to the handler and is only counted, which keeps
  // a part of countless empty elements quick to refuse.
  virtual std::vector<std::string_view> reportedEmptyElements() const = 0;
};

// The markup one read may go through, shared by all parts of a workbook.
struct XmlBudget {
  uint64_t elementsLeft = 0;
};

class XmlStream {
 public:
  // Fails with kXlsxTooManyElementsMessage once `budget` is used up and with
  // kXlsxTooDeepMessage when elements nest deeper than kMaxXmlDepth.
  XmlStream(XmlHandler& handler, XmlBudget& budget);

  // Reads the next piece of the part (valid UTF-8). Fails with a bound's
  // message or with the handler's failure; the part is then done.
  core::Status feed(std::string_view text);
  // The end of the part: the elements still open are closed.
  core::Status finish();

 private:
  enum class State : uint8_t {
    Text,                // character data
    Markup,              // after "<"
    StartName,           // the name of a start tag
    InStartTag,          // between attributes
    AfterValue,          // right after an attribute value's closing quote
    AttributeName,       // the name of an attribute
    AfterAttributeName,  // white space before "="
    BeforeValue,         // after "=", before the opening quote
    Value,               // inside the quotes
    EmptyTagEnd,         // after "/" in a start tag
    EndName,             // the name of an end tag
    AfterEndName,        // white space before ">"
    Bang,                // after "<!"
    CommentOpen,         // after "<!-"
    Comment,             // inside a comment
    CdataOpen,           // inside "<![CDATA["
    Cdata,               // inside a CDATA section
    PiTarget,            // the target of a processing instruction
    Pi,                  // inside a processing instruction
    Reference,           // after "&" in text or in an attribute value
    Done,                // after the end or a fault: nothing more is read
  };

  // The steps below return false when the part is done: at its end, at a
  // fault, or with a failure kept in failure_.
  bool markup(char c);
  bool endOfStartName(char c);
  bool endOfAttributeName(char c);
  bool reference(char c, bool& consumed);
  void referenceOutput(std::string_view bytes);
  bool flushText();
  bool wholeTag(const char*& p, const char* end);
  bool openElement(std::string_view name);
  bool emptyElement(std::string_view name);
  bool closeElement();
  bool countElement();
  bool boundPassed();  // the element or nesting bound is passed: the part fails
  bool fail(core::Status status);
  // A fault ends the part; an element whose start tag was being read counts
  // as started.
  bool fault();

  XmlHandler& handler_;
  XmlBudget& budget_;
  std::vector<std::string_view> emptyReported_;
  std::array<bool, 256> emptyReportedFirst_{};  // first bytes of those names, for a quick no
  core::Status failure_ = core::Done{};
  State state_ = State::Text;
  State referenceReturn_ = State::Text;  // where a reference was found
  bool dropLineFeed_ = false;            // a CR was just turned into LF or space
  bool keepValue_ = false;               // the attribute being read is kept
  bool tagPending_ = false;              // a start tag's name is complete but not yet reported
  char quote_ = 0;
  size_t matched_ = 0;  // characters of a keyword or end tag matched so far
  std::string name_;    // the start tag's name
  std::string attributeName_;
  std::vector<XmlAttribute> attributes_;
  std::string pendingText_;
  std::string reference_;  // the reference as written so far
  uint32_t codePoint_ = 0;
  std::string openNames_;           // names of the open elements, one after another
  std::vector<size_t> openStarts_;  // where each open element's name starts in openNames_
};

}  // namespace lumora::batch
