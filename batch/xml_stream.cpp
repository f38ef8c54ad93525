/*
 * Tokenizes XML that arrives in pieces and reports it to an XmlHandler: start tags, the empty
 * elements the handler names, end tags and text. Elements are counted against a shared XmlBudget
 * and a depth bound. feed walks a state machine over each piece, and its state, partial names,
 * attribute values, references and buffered text carry over to the next piece. finish must follow
 * the last piece; it closes every element still open. A tag lying whole in one piece is read by
 * wholeTag in one go, anything else character by character by markup, and malformed markup ends
 * the part quietly: only handler failures and the bounds give an error.
 */
#include "batch/xml_stream.h"

#include <algorithm>
#include <array>

#include "batch/spreadsheet.h"
#include "core/text.h"

namespace lumora::batch {
namespace {

// Character classes as the tree parser had them: ASCII letters, "_", ":"
// and every byte of a non-ASCII character may start a name; digits, "-" and
// "." may follow. The stop classes end a run of plain text or value.
enum : uint8_t { kSpace = 1, kNameStart = 2, kNameChar = 4, kTextStop = 8, kValueStop = 16 };

// Builds the byte class table at compile time, one bit per class, so each test in the scanning
// loops is a single lookup and mask.
constexpr std::array<uint8_t, 256> makeClasses() {
  std::array<uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') bits |= kSpace;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80) {
      bits |= kNameStart | kNameChar;
    }
    if ((c >= '0' && c <= '9') || c == '-' || c == '.') bits |= kNameChar;
    // Text stops at '<' and '&' to change state, at '\r' to turn a line end into '\n', and at NUL,
    // which ends the part.
    if (c == '<' || c == '&' || c == '\r' || c == '\0') bits |= kTextStop;
    // A value also stops at '\n' and '\t', which become a space, while '<' passes through as a
    // value byte; the quote is checked separately since it varies.
    if (c == '&' || c == '\r' || c == '\n' || c == '\t' || c == '\0') bits |= kValueStop;
    classes[static_cast<size_t>(c)] = bits;
  }
  return classes;
}
constexpr std::array<uint8_t, 256> kClass = makeClasses();

bool isSpace(char c) { return (kClass[static_cast<unsigned char>(c)] & kSpace) != 0; }
bool isNameStart(char c) { return (kClass[static_cast<unsigned char>(c)] & kNameStart) != 0; }
bool isNameChar(char c) { return (kClass[static_cast<unsigned char>(c)] & kNameChar) != 0; }

// Value of a hexadecimal digit of either case, or -1 for any other character, which ends a
// hexadecimal reference.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Names are short; comparing the first byte before the rest keeps a run of
// empty elements from calling memcmp for each.
bool sameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && !a.empty() && a.front() == b.front() && a.substr(1) == b.substr(1);
}

// Parallel to kNamedCharacters: entry i is replaced by character i.
constexpr std::string_view kNamedReferences[] = {"&amp;", "&apos;", "&gt;", "&lt;", "&quot;"};
constexpr char kNamedCharacters[] = {'&', '\'', '>', '<', '"'};
constexpr std::string_view kCdataKeyword = "CDATA[";
// Saturation cap for a numeric reference: the accumulator never exceeds it, so multiplying by 16
// and adding a digit stays within uint32_t, and any reference this large reads as U+FFFD.
constexpr uint32_t kBeyondUnicode = 0x110000;

}  // namespace

// Marks the first byte of each empty element the handler asks for, so emptyElement dismisses most
// names with one table lookup.
XmlStream::XmlStream(XmlHandler& handler, XmlBudget& budget)
    : handler_(handler), budget_(budget), emptyReported_(handler.reportedEmptyElements()) {
  for (std::string_view name : emptyReported_) {
    if (!name.empty()) emptyReportedFirst_[static_cast<unsigned char>(name.front())] = true;
  }
}

// Turns a handler status into the loop's go-on flag; a failure is stored for feed and finish to
// return and stops all further reading.
bool XmlStream::fail(core::Status status) {
  if (status) return true;
  failure_ = std::move(status);
  state_ = State::Done;
  return false;
}

// Malformed input ends the part without an error. A start tag whose name was read but not yet
// reported is still reported, with the attributes read so far, and finish later closes it.
bool XmlStream::fault() {
  state_ = State::Done;
  if (tagPending_) openElement(name_);
  return false;
}

// Hands buffered text to the handler and clears it even on failure; since it runs at the end of
// each piece, one text run may reach the handler in several calls.
bool XmlStream::flushText() {
  if (pendingText_.empty()) return true;
  const bool ok = fail(handler_.characters(pendingText_));
  pendingText_.clear();
  return ok;
}

// Clearing tagPending_ first keeps a later fault from reporting this tag a second time.
bool XmlStream::countElement() {
  tagPending_ = false;
  if (budget_.elementsLeft == 0 || openStarts_.size() >= kMaxXmlDepth) [[unlikely]] {
    return boundPassed();
  }
  --budget_.elementsLeft;
  return true;
}

// With no elements left this is the count error; otherwise it is the depth error, after charging
// this element to the count.
bool XmlStream::boundPassed() {
  if (budget_.elementsLeft == 0) return fail(core::Error{std::string(kXlsxTooManyElementsMessage)});
  --budget_.elementsLeft;
  return fail(core::Error{std::string(kXlsxTooDeepMessage)});
}

// Records where the name begins in openNames_ and appends it, so closeElement can cut the
// innermost name off by resizing.
bool XmlStream::openElement(std::string_view name) {
  if (!countElement()) return false;
  openStarts_.push_back(openNames_.size());
  openNames_ += name;
  return fail(handler_.startElement(name, attributes_));
}

bool XmlStream::emptyElement(std::string_view name) {
  // Reported as a start tag and its end tag, without going on the stack.
  if (!countElement()) return false;
  // Empty elements the handler did not ask for are counted but not reported; the name is never
  // empty, as it began with a name-start character.
  if (!emptyReportedFirst_[static_cast<unsigned char>(name.front())]) return true;
  if (std::none_of(emptyReported_.begin(), emptyReported_.end(),
                   [&](std::string_view reported) { return sameName(name, reported); })) {
    return true;
  }
  return fail(handler_.emptyElement(name, attributes_));
}

bool XmlStream::closeElement() {
  openNames_.resize(openStarts_.back());
  openStarts_.pop_back();
  return fail(handler_.endElement());
}

core::Status XmlStream::feed(std::string_view input) {
  const char* p = input.data();
  const char* const end = p + input.size();
  // After a fault or failure every later piece is ignored.
  bool going = state_ != State::Done;
  // Each state reads what it can of the piece and leaves the rest to the next.
  while (going && p < end) {
    switch (state_) {
      case State::Text: {
        // A '\r' at the end of the previous run became '\n'; a '\n' right after it, even in the
        // next piece, is the same line end and is dropped.
        if (dropLineFeed_) {
          dropLineFeed_ = false;
          if (*p == '\n') ++p;
          continue;
        }
        // Text before the root element or after it is closed is read but not kept.
        const bool inside = !openStarts_.empty();
        const char* run = p;
        while (p < end && (kClass[static_cast<unsigned char>(*p)] & kTextStop) == 0) ++p;
        if (inside && p != run) pendingText_.append(run, p);
        if (p == end) break;
        const char c = *p++;
        if (c == '<') {
          state_ = State::Markup;
          // Pending text must reach the handler before the tag. When wholeTag cannot read the tag,
          // it leaves the state at Markup so the characters after '<' are read one by one.
          going = (pendingText_.empty() || flushText()) && wholeTag(p, end);
        } else if (c == '&') {
          // Outside the elements text is skipped as it stands.
          if (inside) {
            reference_.assign(1, '&');
            referenceReturn_ = State::Text;
            state_ = State::Reference;
          }
        } else if (c == '\r') {
          if (inside) pendingText_ += '\n';
          dropLineFeed_ = true;
        } else {  // a NUL character ends the part
          // No error is set, so finish still closes the elements left open.
          state_ = State::Done;
          going = false;
        }
        continue;
      }

      case State::Value: {
        if (dropLineFeed_) {
          dropLineFeed_ = false;
          if (*p == '\n') ++p;
          continue;
        }
        const char* run = p;
        while (p < end && *p != quote_ && (kClass[static_cast<unsigned char>(*p)] & kValueStop) == 0) ++p;
        // Bytes of an attribute the handler does not keep are read and dropped.
        if (keepValue_) attributes_.back().value.append(run, p);
        if (p == end) break;
        const char c = *p++;
        if (c == quote_) {
          state_ = State::AfterValue;
        } else if (c == '&') {
          reference_.assign(1, '&');
          referenceReturn_ = State::Value;
          state_ = State::Reference;
        } else if (c == '\0') {
          going = fault();
        } else {
          // A line end or tab in a value becomes one space; for "\r\n" the '\n' is dropped by the
          // check above.
          if (keepValue_) attributes_.back().value += ' ';
          dropLineFeed_ = c == '\r';
        }
        continue;
      }

      case State::StartName:
      case State::AttributeName: {
        // Names can span pieces, so each is built up in its own member until a character that
        // cannot continue it.
        std::string& name = state_ == State::StartName ? name_ : attributeName_;
        const char* run = p;
        while (p < end && isNameChar(*p)) ++p;
        name.append(run, p);
        if (p == end) break;
        going = state_ == State::StartName ? endOfStartName(*p++) : endOfAttributeName(*p++);
        continue;
      }

      case State::Cdata: {
        const char c = *p++;
        const bool inside = !openStarts_.empty();
        if (dropLineFeed_) {
          dropLineFeed_ = false;
          if (c == '\n') continue;
        }
        // matched_ counts ']' in a row; they are held back until the next character shows whether
        // they end the section.
        if (c == ']') {
          ++matched_;
          continue;
        }
        if (c == '>' && matched_ >= 2) {
          // For "]]]>" matched_ is 3, so one "]" is text and the last two form the terminator.
          if (inside) pendingText_.append(matched_ - 2, ']');
          state_ = State::Text;
          continue;
        }
        // Brackets not followed by '>' were text after all, as is a '>' after fewer than two
        // brackets, which the run below takes up.
        if (inside) pendingText_.append(matched_, ']');
        matched_ = 0;
        if (c == '\0') {
          going = fault();
        } else if (c == '\r') {
          if (inside) pendingText_ += '\n';
          dropLineFeed_ = true;
        } else {
          // The run starts at c itself and stops at the characters that need the checks above.
          const char* run = p - 1;
          while (p < end && *p != ']' && *p != '\r' && *p != '\0') ++p;
          if (inside) pendingText_.append(run, p);
        }
        continue;
      }

      case State::Comment: {
        const char c = *p++;
        // matched_ counts dashes in a row; '>' after two or more ends the comment, so "--->" ends
        // it too.
        if (c == '-') {
          ++matched_;
        } else if (c == '>' && matched_ >= 2) {
          state_ = State::Text;
        } else if (c == '\0') {
          going = fault();
        } else {
          // Any other character breaks the dash run, and the rest up to the next dash is skipped
          // at once.
          matched_ = 0;
          while (p < end && *p != '-' && *p != '\0') ++p;
        }
        continue;
      }

      case State::Reference: {
        // reference() may decline the character; it is then left unconsumed and read again in the
        // state the reference returned to.
        bool consumed = true;
        going = reference(*p, consumed);
        if (consumed) ++p;
        continue;
      }

      case State::Done: going = false; continue;

      default: going = markup(*p++); continue;
    }
  }
  // On a failure the buffered text is not handed over; a handler failure while flushing is
  // returned through failure_.
  if (!failure_) return failure_;
  flushText();
  return failure_;
}

core::Status XmlStream::finish() {
  // A part that ends inside a reference keeps it as written; one that ends
  // inside markup ends there, as at a fault.
  if (state_ == State::Reference) {
    // A part ending in "&am" keeps those three bytes as text.
    referenceOutput(reference_);
    state_ = referenceReturn_;
  }
  // A part ending inside a tag, comment, CDATA section or processing instruction ends as at a
  // fault, which may still report a start tag whose name was read.
  if (state_ != State::Text && state_ != State::Done) fault();
  state_ = State::Done;
  if (!failure_ || !flushText()) return failure_;
  // Closes every element still open, innermost first, stopping at the first handler failure.
  while (!openStarts_.empty() && closeElement()) {
  }
  return failure_;
}

void XmlStream::referenceOutput(std::string_view bytes) {
  // Inside a value a reference goes to the attribute being read, if kept; in text it is kept only
  // within an element.
  if (referenceReturn_ == State::Value) {
    if (keepValue_) attributes_.back().value += bytes;
  } else if (!openStarts_.empty()) {
    pendingText_ += bytes;
  }
}

// Resolves a reference as the tree parser did: "&#" decimal digits ";",
// "&#x" hexadecimal digits ";" and the five named entities; at the first
// character that cannot continue it, what was read stays as written and that
// character is read again in its place.
bool XmlStream::reference(char c, bool& consumed) {
  consumed = true;
  const auto resolve = [&](std::string_view bytes) {
    referenceOutput(bytes);
    reference_.clear();
    state_ = referenceReturn_;
    return true;
  };
  // A '#' straight after '&' starts a numeric reference, its code point starting from zero.
  if (reference_ == "&" && c == '#') {
    reference_ += c;
    codePoint_ = 0;
    return true;
  }
  if (reference_.size() >= 2 && reference_[1] == '#') {
    const bool hex = reference_.size() >= 3 && reference_[2] == 'x';
    const size_t digits = reference_.size() - (hex ? 3 : 2);
    // Only a lowercase 'x' as the third character makes it hexadecimal; after "&#" an 'X' is no
    // decimal digit, so "&#" stays as written and 'X' is read again.
    if (reference_.size() == 2 && c == 'x') {
      reference_ += c;
      return true;
    }
    const int digit = hex ? hexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit >= 0) {
      // "&#x41;" gives 4 * 16 + 1 = 65, 'A'; a long run of digits stays at the cap instead of
      // overflowing.
      codePoint_ = std::min<uint32_t>(codePoint_ * (hex ? 16 : 10) + static_cast<uint32_t>(digit), kBeyondUnicode);
      reference_ += c;
      return true;
    }
    // A ';' ends the reference only after at least one digit; "&#;" falls through and stays as
    // written.
    if (c == ';' && digits > 0) {
      std::string character;
      // A reference to no character (NUL, a surrogate, beyond U+10FFFF) reads as U+FFFD.
      core::appendUtf8(character,
                       codePoint_ == 0 || codePoint_ >= kBeyondUnicode ? core::kReplacementCharacter : codePoint_);
      return resolve(character);
    }
  } else {
    // Named references are matched after each character: "&amp;" resolves at ';', while "&amx"
    // stops at 'x', keeps "&am" as written and reads 'x' again.
    std::string candidate = reference_;
    candidate.push_back(c);
    for (size_t i = 0; i < std::size(kNamedReferences); ++i) {
      if (kNamedReferences[i] == candidate) return resolve(std::string_view(&kNamedCharacters[i], 1));
    }
    for (std::string_view named : kNamedReferences) {
      if (named.starts_with(candidate)) {
        reference_ = std::move(candidate);
        return true;
      }
    }
  }
  // Nothing can continue the reference: what was read is output unchanged and c is left for the
  // state returned to.
  consumed = false;
  return resolve(reference_);
}

// Reads a tag that lies whole in the piece, with values free of references
// and line ends, in one go; `p` is just after its "<". Anything else is left
// to the states, which read it character by character.
bool XmlStream::wholeTag(const char*& p, const char* end) {
  // Reads ahead with q and moves p only once a whole tag is reported; every early return of true
  // leaves p and the Markup state, so the states read the same bytes again.
  const char* q = p;
  const auto nameEnd = [&](const char* from) {
    while (from < end && isNameChar(*from)) ++from;
    return from;
  };
  const auto skipSpace = [&](const char* from) {
    while (from < end && isSpace(*from)) ++from;
    return from;
  };
  if (q < end && *q == '/') {
    // An end tag with nothing open, or not naming the innermost element, is left to the states,
    // which end the part at it.
    if (openStarts_.empty()) return true;
    const char* nameStart = q + 1;
    q = nameEnd(nameStart);
    if (std::string_view(nameStart, static_cast<size_t>(q - nameStart)) !=
        std::string_view(openNames_).substr(openStarts_.back())) {
      return true;
    }
    q = skipSpace(q);
    if (q == end || *q != '>') return true;
    p = q + 1;
    state_ = State::Text;
    return closeElement();
  }
  if (q == end || !isNameStart(*q)) return true;
  const std::string_view name(q, static_cast<size_t>(nameEnd(q) - q));
  q += name.size();
  attributes_.clear();
  for (;;) {
    const char* afterSpace = skipSpace(q);
    if (afterSpace == end) return true;
    // A "/" whose '>' lies in the next piece is left to the states.
    if (*afterSpace == '>' || (*afterSpace == '/' && afterSpace + 1 < end && afterSpace[1] == '>')) {
      const bool empty = *afterSpace == '/';
      p = afterSpace + (empty ? 2 : 1);
      state_ = State::Text;
      return empty ? emptyElement(name) : openElement(name);
    }
    // An attribute must follow white space.
    if (afterSpace == q || !isNameStart(*afterSpace)) return true;
    const std::string_view attribute(afterSpace, static_cast<size_t>(nameEnd(afterSpace) - afterSpace));
    q = skipSpace(afterSpace + attribute.size());
    if (q == end || *q != '=') return true;
    q = skipSpace(q + 1);
    if (q == end || (*q != '"' && *q != '\'')) return true;
    const char quote = *q++;
    const char* valueStart = q;
    while (q < end && *q != quote && (kClass[static_cast<unsigned char>(*q)] & kValueStop) == 0) ++q;
    // A value with a reference, line end, tab or NUL, or one running past the piece, is left to
    // the states.
    if (q == end || *q != quote) return true;
    // Only attributes the handler keeps are copied; the element name goes along so the choice can
    // differ per element.
    if (handler_.keepsAttribute(name, attribute)) {
      attributes_.push_back({std::string(attribute), std::string(valueStart, static_cast<size_t>(q - valueStart))});
    }
    ++q;
    if (q < end && isNameStart(*q)) return true;  // the states report this fault
  }
}

bool XmlStream::endOfStartName(char c) {
  // From here a fault still reports this start tag until countElement clears the flag.
  tagPending_ = true;
  if (c == '>') {
    state_ = State::Text;
    return openElement(name_);
  }
  if (isSpace(c)) {
    state_ = State::InStartTag;
  } else if (c == '/') {
    state_ = State::EmptyTagEnd;
  } else {
    return fault();
  }
  return true;
}

bool XmlStream::endOfAttributeName(char c) {
  // The answer also governs the value, which Value appends to the last attribute only when it is
  // kept.
  keepValue_ = handler_.keepsAttribute(name_, attributeName_);
  if (keepValue_) attributes_.push_back({attributeName_, {}});
  if (isSpace(c)) {
    state_ = State::AfterAttributeName;
  } else if (c == '=') {
    state_ = State::BeforeValue;
  } else {
    return fault();
  }
  return true;
}

// The states inside markup, one character at a time.
bool XmlStream::markup(char c) {
  switch (state_) {
    case State::Markup:
      if (isNameStart(c)) {
        name_.assign(1, c);
        // Clears any attributes wholeTag pushed before it gave up, so they are not reported twice.
        attributes_.clear();
        state_ = State::StartName;
      } else if (c == '/') {
        // An end tag with nothing open ends the part.
        if (openStarts_.empty()) return fault();
        matched_ = 0;
        state_ = State::EndName;
      } else if (c == '?') {
        matched_ = 0;
        state_ = State::PiTarget;
      } else if (c == '!') {
        state_ = State::Bang;
      } else {
        return fault();
      }
      return true;

    case State::AfterValue:
      // White space, "/" or ">" must follow a value; a name right after it is a fault.
      if (isNameStart(c)) return fault();
      state_ = State::InStartTag;
      [[fallthrough]];
    case State::InStartTag:
      if (isSpace(c)) return true;
      if (isNameStart(c)) {
        attributeName_.assign(1, c);
        state_ = State::AttributeName;
      } else if (c == '/') {
        state_ = State::EmptyTagEnd;
      } else if (c == '>') {
        state_ = State::Text;
        return openElement(name_);
      } else {
        return fault();
      }
      return true;

    case State::AfterAttributeName:
      if (isSpace(c)) return true;
      if (c != '=') return fault();
      state_ = State::BeforeValue;
      return true;

    case State::BeforeValue:
      if (isSpace(c)) return true;
      if (c != '"' && c != '\'') return fault();
      quote_ = c;
      state_ = State::Value;
      return true;

    case State::EmptyTagEnd:
      if (c != '>') return fault();
      state_ = State::Text;
      return emptyElement(name_);

    case State::EndName: {
      // Compares byte by byte with the innermost open name, matched_ being the count matched so
      // far: with "a" open, "</ab>" fails at 'b'; with "ab" open, "</a>" fails at '>'.
      const std::string_view open = std::string_view(openNames_).substr(openStarts_.back());
      if (isNameChar(c)) {
        if (matched_ >= open.size() || open[matched_] != c) return fault();
        ++matched_;
        return true;
      }
      if (matched_ != open.size()) return fault();
      if (isSpace(c)) {
        state_ = State::AfterEndName;
        return true;
      }
      if (c != '>') return fault();
      state_ = State::Text;
      return closeElement();
    }

    case State::AfterEndName:
      if (isSpace(c)) return true;
      if (c != '>') return fault();
      state_ = State::Text;
      return closeElement();

    case State::Bang:
      if (c == '-') {
        state_ = State::CommentOpen;
      } else if (c == '[') {
        matched_ = 0;
        state_ = State::CdataOpen;
      } else {
        // A document type declaration (or anything else) is not read.
        return fault();
      }
      return true;

    case State::CommentOpen:
      if (c != '-') return fault();
      matched_ = 0;  // dashes seen in a row
      state_ = State::Comment;
      return true;

    case State::CdataOpen:
      // After "<![" the bytes must spell "CDATA[" exactly; matched_ is the index reached.
      if (c != kCdataKeyword[matched_]) return fault();
      if (++matched_ == kCdataKeyword.size()) {
        matched_ = 0;  // closing brackets seen in a row
        state_ = State::Cdata;
      }
      return true;

    case State::PiTarget:
      if (matched_ == 0) {
        if (!isNameStart(c)) return fault();
        matched_ = 1;
        return true;
      }
      if (isNameChar(c)) return true;
      // For "<?xml?>" the '?' ending the target falls through, sets matched_ to 1, and the '>'
      // after it closes the instruction.
      matched_ = 0;  // whether the last character was "?"
      state_ = State::Pi;
      [[fallthrough]];  // the end of the target may already be "?>"
    case State::Pi:
      if (c == '>' && matched_ == 1) {
        state_ = State::Text;
      } else if (c == '\0') {
        return fault();
      } else {
        matched_ = c == '?' ? 1 : 0;
      }
      return true;

    // Text, Value and the other states read in feed never reach here.
    default: return true;
  }
}

}  // namespace lumora::batch
