// HTML rewritten the way a person indents it: block elements on lines of their own with their
// content two blanks deeper, inline elements and text flowing on one line with white space
// collapsed, short blocks kept on one line with their end tag, end tags that HTML lets a writer
// leave out implied, pre and listing kept as they are, script and style re-indented as blocks.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "viewer/syntaxchars.h"
#include "viewer/markup.h"

namespace {

// No token starts at this position, so while inlineEnd_ holds it the comparison in endTag fails
// for every tag.
constexpr ULONGLONG kNone = ~0ull;
// Bounds the look-ahead made for each block start tag. Text tokens count too; when the limit is
// reached the end tag counts as not found and goes on a line of its own.
constexpr int kLookAheadTokens = 4096;

// In these lists every name has a blank on both sides, the first and the last included, because
// inList searches for the framed name: " b " is found here as b and not inside br.
const char* const kInline =
    " a abbr acronym b bdi bdo big br button cite code data del dfn em font i img input ins kbd label mark meter "
    "nobr output progress q rp rt ruby s samp small span strike strong sub sup time tt u var wbr ";
const char* const kVoid =
    " area base br col embed hr img input link meta param source track wbr keygen command basefont frame isindex ";
const char* const kRawText = " script style textarea xmp ";
const char* const kReindented = " script style ";
const char* const kPreformatted = " pre listing ";
const char* const kLineBreak = " br ";

// When a start tag named in `trigger` arrives, the nearest open element named in `closes` or
// `boundary` decides: one from `closes` is popped with everything above it, one from `boundary`
// stops the rule.
struct ImpliedEnd {
  const char* trigger;
  const char* closes;
  const char* boundary;
};
// With ul, li open, a new li closes the old one. With ul, li, ul open the inner ul is met first,
// so the outer li stays open. With table, tr, td open, a new tr pops both td and tr.
const ImpliedEnd kImpliedEnds[] = {
    {" li ", " li ", " ul ol menu table "},
    {" dt dd ", " dt dd ", " dl table "},
    {" tr ", " tr ", " table thead tbody tfoot "},
    {" td th ", " td th ", " tr table "},
    {" thead tbody tfoot ", " thead tbody tfoot ", " table "},
    {" option ", " option ", " select datalist optgroup "},
    {" optgroup ", " option ", " select "},
    {" optgroup ", " optgroup ", " select "},
    {" body ", " head ", " html "},
    {" address article aside blockquote details dialog div dl dd dt fieldset figcaption figure footer form h1 h2 h3 "
     "h4 h5 h6 header hgroup hr li main menu nav ol p pre section table ul ",
     " p ", " button table td th caption html object "},
};

// Flags of an open element: kBlock means it raised indent_ by one, kPre that it raised preDepth_
// by one. Popping it must undo exactly that.
constexpr int kBlock = 1, kPre = 2;

// An open element. The name is kept as offsets into the source text, and lineStart is the output
// line where a fold of it begins.
struct Element {
  ULONGLONG nameStart, nameEnd, lineStart;
  int flags;
};


// The name (1-16 units, ASCII letters lowercased) framed by blanks occurs in the list.
bool inList(const char* list, const WCHAR* text, ULONGLONG from, ULONGLONG to) {
  const ULONGLONG n = to - from;
  // With 16 units the frame takes 19 of the 20 chars: two blanks, the name and the zero. Should
  // `to` lie before `from`, the unsigned difference is huge and is refused here too.
  if (n < 1 || n > 16) return false;
  char framed[20];
  framed[0] = ' ';
  for (ULONGLONG i = 0; i < n; ++i) {
    const WCHAR u = asciiLower(text[from + i]);
    // A blank inside the name could match across two neighbouring list entries, and a unit of 128
    // or more would not survive the cast to char.
    if (u >= 128 || u == u' ') return false;
    framed[1 + i] = char(u);
  }
  framed[n + 1] = ' ';
  framed[n + 2] = 0;
  return strstr(list, framed) != nullptr;
}

bool sameNameNoCase(const WCHAR* text, ULONGLONG a, ULONGLONG ae, ULONGLONG b, ULONGLONG be) {
  if (ae - a != be - b) return false;
  for (ULONGLONG i = 0; i < ae - a; ++i)
    if (asciiLower(text[a + i]) != asciiLower(text[b + i])) return false;
  return true;
}

// The next stInlineOpen then begins a new line. A blank still pending is dropped there, so no line
// ends in one.
void closeRun(STYLEDTEXT* st) { st->inlineOpen = 0; }

// Makes the output ready for inline content: begins an indented line if no run is open, then
// writes the one blank owed from the source. Fresh means that nothing has followed the line's
// beginning yet.
void stInlineOpen(STYLEDTEXT* st, ULONGLONG indent) {
  if (!st->inlineOpen) {
    stIndentLine(st, indent);
    st->inlineOpen = 1;
    st->inlineFresh = 1;
    st->inlinePendingBlank = 0;
  }
  if (st->inlinePendingBlank) stAppend(st, u' ', 0);
  st->inlinePendingBlank = 0;
  st->inlineFresh = 0;
}

void stInlineText(STYLEDTEXT* st, const WCHAR* text, ULONGLONG from, ULONGLONG to, ULONGLONG indent) {
  for (ULONGLONG i = from; i < to && !st->failed; ++i) {
    if (vwIsMarkupBlank(text[i])) {
      // A blank is only noted, and written once something follows it, even in a later token: "a
      // <b>" gives "a <b>". On a fresh run it is dropped, so "<p>  Hi" becomes "<p>Hi".
      if (st->inlineOpen && !st->inlineFresh) st->inlinePendingBlank = 1;
      continue;
    }
    stInlineOpen(st, indent);
    if (const ULONGLONG n = vwEntityLength(text, to, i)) {
      for (ULONGLONG k = i; k < i + n; ++k) stAppend(st, text[k] < 32 ? u' ' : text[k], 7);
      // The loop adds the last unit: for "&amp;" n is 5 and i moves on by 4 here.
      i += n - 1;
    } else {
      stAppend(st, text[i] < 32 ? u' ' : text[i], 0);
    }
  }
}

// The first "</" name (any case) followed by a blank, '>', '/' or the end, from `from`; else length.
ULONGLONG vwFindRawTextEnd(const WCHAR* text, ULONGLONG length, ULONGLONG from, ULONGLONG nameStart,
                           ULONGLONG nameEnd) {
  const ULONGLONG n = nameEnd - nameStart;
  for (ULONGLONG i = from; i + 1 < length; ++i) {
    if (text[i] != u'<' || text[i + 1] != u'/' || i + 2 + n > length) continue;
    if (!sameNameNoCase(text, i + 2, i + 2 + n, nameStart, nameEnd)) continue;
    const ULONGLONG after = i + 2 + n;
    // The unit after the name must end it: "</script >" closes a script, "</scripts>" does not.
    if (after == length || vwIsMarkupBlank(text[after]) || text[after] == u'>' || text[after] == u'/') return i;
  }
  return length;
}

// Whether a block element's content starts with text or inline elements; `inlineEnd` gets the
// start of its end tag when only such content comes before it.
int vwHtmlInlineContent(const WCHAR* text, ULONGLONG length, ULONGLONG from, ULONGLONG nameStart, ULONGLONG nameEnd,
                        ULONGLONG* inlineEnd, MARKUPSCAN* scan) {
  *inlineEnd = kNone;
  bool seen = false;
  ULONGLONG p = from;
  MARKUPTOKEN t{};
  // Walks over text and inline tags until a token settles the answer. "<p>a <b>c</b></p>" reaches
  // its own end tag and sets `inlineEnd`; "<li>Text<ul>" stops at ul with 1 and no `inlineEnd`, so
  // the text stays beside the tag while the end tag gets its own line.
  for (int k = 0; k < kLookAheadTokens; ++k) {
    const int kind = vwNextMarkupToken(text, length, p, &t, 1, scan);
    if (kind == MK_TEXT) {
      for (ULONGLONG i = t.start; i < t.end && !seen; ++i)
        if (!vwIsMarkupBlank(text[i])) seen = true;
      p = t.end;
      continue;
    }
    if (kind == MK_ENDTAG && sameNameNoCase(text, t.nameStart, t.nameEnd, nameStart, nameEnd)) {
      *inlineEnd = t.start;
      // An empty element also counts, which keeps "<p></p>" on one line.
      return 1;
    }
    if (kind != MK_START && kind != MK_EMPTY && kind != MK_ENDTAG) return seen;
    if (t.nameEnd - t.nameStart > 16) return seen;
    // br is in the inline list but ends the line, so an element containing one cannot keep its end
    // tag on the line of its start tag.
    if (!inList(kInline, text, t.nameStart, t.nameEnd) || inList(kLineBreak, text, t.nameStart, t.nameEnd)) return seen;
    seen = true;
    p = t.end;
  }
  return seen;
}

// The block copy of script and style: the lines without their common indentation, at `level`.
void stCopyBlock(STYLEDTEXT* st, const WCHAR* text, ULONGLONG from, ULONGLONG to, ULONGLONG level) {
  auto lineEnd = [&](ULONGLONG i) {
    while (i < to && text[i] != u'\r' && text[i] != u'\n') ++i;
    return i;
  };
  // Takes "\r\n" as one line break. At the last line the result may be one past `to`, which ends
  // the loops.
  auto nextLine = [&](ULONGLONG e) { return e < to && text[e] == u'\r' && e + 1 < to && text[e + 1] == u'\n' ? e + 2 : e + 1; };
  auto leading = [&](ULONGLONG i, ULONGLONG e, ULONGLONG limit, ULONGLONG* column) {
    ULONGLONG c = 0;
    while (i < e && (text[i] == u' ' || text[i] == u'\t') && c < limit) {
      // A tab goes to the next multiple of 4: from column 2 to 4, from column 4 to 8. With a
      // limit, the last tab taken may pass it.
      c = text[i] == u'\t' ? (c / 4 + 1) * 4 : c + 1;
      ++i;
    }
    *column = c;
    return i;
  };
  ULONGLONG common = 32767;
  for (ULONGLONG i = from; i < to;) {
    const ULONGLONG e = lineEnd(i);
    ULONGLONG column;
    const ULONGLONG first = leading(i, e, ~0ull, &column);
    // Lines of blanks alone do not count, otherwise one empty line would bring the common
    // indentation down to 0.
    if (first < e) common = std::min(common, column);
    i = nextLine(e);
  }
  for (ULONGLONG i = from; i < to && !st->failed;) {
    const ULONGLONG e = lineEnd(i);
    ULONGLONG column;
    // Takes off only the common part. With 4 in common, a line indented by 8 blanks keeps 4 of
    // them after the new indentation.
    const ULONGLONG rest = leading(i, e, common, &column);
    ULONGLONG k = rest;
    while (k < e && (text[k] == u' ' || text[k] == u'\t')) ++k;
    if (st->contentStart < st->length) stNewLine(st);
    if (k < e) {
      for (ULONGLONG b = 0; b < 2 * level; ++b) stAppend(st, u' ', 0);
      stCopyRange(st, text, rest, e, 0);
    } else {
      stNewLine(st);
    }
    i = nextLine(e);
  }
}

class HtmlFormatter {
 public:
  HtmlFormatter(const WCHAR* text, ULONGLONG length, STYLEDTEXT* st) : text_(text), length_(length), st_(st) {}

  int run() {
    ULONGLONG pos = 0;
    MARKUPTOKEN t{};
    while (!st_->failed) {
      int kind = vwNextMarkupToken(text_, length_, pos, &t, 1, &scan_);
      if (kind == MK_END) break;
      if (kind == MK_MALFORMED) {
        kind = t.kind = MK_TEXT;
        // Taking a single unit as text guarantees that the loop moves on.
        t.end = t.start + 1;
        t.nameStart = t.nameEnd = t.start;
      }
      pos = t.end;
      if (preDepth_ > 0) verbatim(t);
      else pos = normal(t);
    }
    // Elements still open at the end of the text get their folds here.
    stPopElements(0);
    // Gives up when more than 10 end tags had no open element and they are over a tenth of the
    // tags counted: 11 among 109 fail, 11 among 110 pass. The styled text has been written to by
    // then, so the caller must heed the 0.
    if (unmatched_ > 10 && tags_ < 10 * unmatched_) return 0;
    return !st_->failed;
  }

 private:
  // The stack keeps two indexes beside it, so that no search walks it (a document of many open
  // inline elements would otherwise be searched once per tag): the entries of each name, and for
  // each implied end rule the entries its search stops at (those of its closes and boundary lists).
  std::u16string key(ULONGLONG nameStart, ULONGLONG nameEnd) const {
    std::u16string k(text_ + nameStart, text_ + nameEnd);
    for (char16_t& u : k) u = asciiLower(u);
    return k;
  }

  // All pushes must go through here and all pops through dropTop, or the indexes no longer agree
  // with the stack. Indexes are added in ascending order, so the last of each list is the topmost
  // element.
  void push(const Element& e) {
    const size_t index = stack_.size();
    stack_.push_back(e);
    byName_[key(e.nameStart, e.nameEnd)].push_back(index);
    for (size_t r = 0; r < std::size(kImpliedEnds); ++r)
      if (inList(kImpliedEnds[r].closes, text_, e.nameStart, e.nameEnd) ||
          inList(kImpliedEnds[r].boundary, text_, e.nameStart, e.nameEnd))
        stops_[r].push_back(index);
  }

  // Pops the top entry without the consequences of closing it.
  Element dropTop() {
    const Element e = stack_.back();
    stack_.pop_back();
    auto it = byName_.find(key(e.nameStart, e.nameEnd));
    it->second.pop_back();
    // Names without an open element are removed, so a list that vwFindOpenElement finds is never
    // empty and its back() is valid.
    if (it->second.empty()) byName_.erase(it);
    // After the pop the stack size equals the index of the dropped entry, which can only be the
    // last one in a list.
    for (std::vector<size_t>& list : stops_)
      if (!list.empty() && list.back() == stack_.size()) list.pop_back();
    return e;
  }

  // Pops down to `depth`: each block element popped lowers the indent and folds its lines up to the
  // current one, each preformatted one ends a level of verbatim copying.
  void stPopElements(size_t depth) {
    while (stack_.size() > depth) {
      const Element e = dropTop();
      if (e.flags & kBlock) {
        if (indent_) --indent_;
        stAddFold(st_, e.lineStart);
      }
      if ((e.flags & kPre) && preDepth_) --preDepth_;
    }
  }

  // The stack index of the topmost element of that name, or -1.
  LONGLONG vwFindOpenElement(ULONGLONG nameStart, ULONGLONG nameEnd) const {
    auto it = byName_.find(key(nameStart, nameEnd));
    return it == byName_.end() ? -1 : LONGLONG(it->second.back());
  }

  // Tags inside preformatted content are copied but not pushed, so a nested pre adds no level and
  // the first matching end tag finishes the copying. An end tag of pre or listing with no such
  // element open changes nothing.
  void verbatim(const MARKUPTOKEN& t) {
    switch (t.kind) {
      case MK_TEXT: stCopyText(st_, text_, t.start, t.end); break;
      case MK_COMMENT: stCopyRange(st_, text_, t.start, t.end, 5); break;
      case MK_DECL: stCopyRange(st_, text_, t.start, t.end, 6); break;
      case MK_CDATA: stCopyCdata(st_, text_, t); break;
      default: stCopyTag(st_, text_, t, true); break;
    }
    if (t.kind == MK_ENDTAG && inList(kPreformatted, text_, t.nameStart, t.nameEnd)) {
      const LONGLONG k = vwFindOpenElement(t.nameStart, t.nameEnd);
      if (k >= 0) {
        stPopElements(size_t(k));
        closeRun(st_);
      }
    }
  }

  // The run is closed afterwards as well, so that text following the token starts on a new line.
  void onOwnLine(const MARKUPTOKEN& t) {
    closeRun(st_);
    stIndentLine(st_, indent_);
    if (t.kind == MK_COMMENT) stCopyRange(st_, text_, t.start, t.end, 5);
    else if (t.kind == MK_DECL) stCopyRange(st_, text_, t.start, t.end, 6);
    else if (t.kind == MK_CDATA) stCopyCdata(st_, text_, t);
    else stCopyTag(st_, text_, t, false);
    closeRun(st_);
  }

  // One token outside preformatted content; the position to go on from.
  ULONGLONG normal(const MARKUPTOKEN& t) {
    switch (t.kind) {
      case MK_TEXT: stInlineText(st_, text_, t.start, t.end, indent_); return t.end;
      case MK_COMMENT:
      case MK_DECL:
      case MK_CDATA:
      case MK_PI: onOwnLine(t); return t.end;
      case MK_ENDTAG: endTag(t); return t.end;
      default: return startTag(t);
    }
  }

  void endTag(const MARKUPTOKEN& t) {
    ++tags_;
    const LONGLONG k = vwFindOpenElement(t.nameStart, t.nameEnd);
    bool block;
    ULONGLONG foldLine = 0;
    if (k >= 0) {
      block = (stack_[size_t(k)].flags & kBlock) != 0;
      foldLine = stack_[size_t(k)].lineStart;
      // Elements left open above the match are closed first, and their folds end before this tag.
      // The match itself is dropped without a fold, since its fold must include the end tag, which
      // is not written yet. For "<ul><li>a</ul>" li takes the indent from 2 to 1, and the step
      // below takes it to 0, level with "<ul>".
      stPopElements(size_t(k) + 1);
      // No kPre element can be dropped here: while one is open preDepth_ is above 0 and run sends
      // the tokens to verbatim.
      dropTop();
      if (block && indent_) --indent_;
    } else {
      ++unmatched_;
      // Without an entry on the stack, the name alone decides the layout; unknown names count as
      // blocks.
      block = !inList(kInline, text_, t.nameStart, t.nameEnd);
    }
    // This is the end tag that the look-ahead of startTag found, so it stays on the line of its
    // content.
    if (t.start == inlineEnd_) {
      stCopyTag(st_, text_, t, false);
      inlineEnd_ = kNone;
      closeRun(st_);
    } else if (block) {
      onOwnLine(t);
    } else {
      stInlineOpen(st_, indent_);
      stCopyTag(st_, text_, t, false);
    }
    if (k >= 0 && block) stAddFold(st_, foldLine);
  }

  ULONGLONG startTag(const MARKUPTOKEN& t) {
    ++tags_;
    const ULONGLONG ns = t.nameStart, ne = t.nameEnd;
    // Implied ends come before anything is written, because popping lowers the indent at which the
    // new tag must stand.
    for (size_t r = 0; r < std::size(kImpliedEnds); ++r) {
      // The search from the top stops at the first element of the closes or boundary list.
      if (!inList(kImpliedEnds[r].trigger, text_, ns, ne) || stops_[r].empty()) continue;
      const size_t k = stops_[r].back();
      if (inList(kImpliedEnds[r].closes, text_, stack_[k].nameStart, stack_[k].nameEnd)) stPopElements(k);
    }
    const bool isInline = inList(kInline, text_, ns, ne);
    if (t.kind == MK_START && inList(kRawText, text_, ns, ne)) return rawText(t);
    if (t.kind == MK_START && !inList(kVoid, text_, ns, ne)) {
      if (isInline) {
        stInlineOpen(st_, indent_);
        stCopyTag(st_, text_, t, false);
        // Inline elements are pushed only so that their end tags find a match; without kBlock they
        // neither indent nor fold.
        push({ns, ne, st_->lineStart, 0});
        return t.end;
      }
      closeRun(st_);
      stIndentLine(st_, indent_);
      stCopyTag(st_, text_, t, false);
      // Raised only after the tag is written, so that the tag keeps the outer level and its
      // content gets the deeper one.
      ++indent_;
      int flags = kBlock;
      if (inList(kPreformatted, text_, ns, ne)) {
        ++preDepth_;
        flags = kBlock | kPre;
      } else if (vwHtmlInlineContent(text_, length_, t.end, ns, ne, &inlineEnd_, &scan_)) {
        // Opens a run on the line of the start tag, so the first text follows it directly. When
        // the look-ahead returns 0 the run stays closed and the content begins on a new line.
        st_->inlineOpen = 1;
        st_->inlineFresh = 1;
        st_->inlinePendingBlank = 0;
      }
      push({ns, ne, st_->lineStart, flags});
      return t.end;
    }
    if (!isInline) {
      onOwnLine(t);
    } else {
      stInlineOpen(st_, indent_);
      stCopyTag(st_, text_, t, false);
      if (inList(kLineBreak, text_, ns, ne)) closeRun(st_);
    }
    return t.end;
  }

  // Handles the start tag, content and end tag in one go, so the element never enters the stack
  // and its content is never read as markup.
  ULONGLONG rawText(const MARKUPTOKEN& t) {
    const ULONGLONG rawEnd = vwFindRawTextEnd(text_, length_, t.end, t.nameStart, t.nameEnd);
    closeRun(st_);
    stIndentLine(st_, indent_);
    stCopyTag(st_, text_, t, false);
    const ULONGLONG noted = st_->lineStart;
    if (inList(kReindented, text_, t.nameStart, t.nameEnd)) {
      ULONGLONG a = t.end, b = rawEnd;
      while (a < b && vwIsMarkupBlank(text_[a])) ++a;
      while (b > a && vwIsMarkupBlank(text_[b - 1])) --b;
      if (a < b) {
        bool oneLine = b - a <= 120;
        for (ULONGLONG i = a; oneLine && i < b; ++i)
          if (text_[i] == u'\r' || text_[i] == u'\n') oneLine = false;
        if (oneLine) {
          stCopyRange(st_, text_, a, b, 0);
        } else {
          while (a > t.end && text_[a - 1] != u'\r' && text_[a - 1] != u'\n') --a;
          stCopyBlock(st_, text_, a, b, indent_ + 1);
          stIndentLine(st_, indent_);
        }
      }
    } else {
      stCopyText(st_, text_, t.end, rawEnd);
    }
    ULONGLONG pos = rawEnd;
    MARKUPTOKEN end{};
    // With no end tag in the text, rawEnd is the length and this yields no end tag; the position
    // returned is then the end of the text.
    if (vwNextMarkupToken(text_, length_, rawEnd, &end, 1, &scan_) == MK_ENDTAG) {
      stCopyTag(st_, text_, end, false);
      pos = end.end;
    }
    stAddFold(st_, noted);
    closeRun(st_);
    return pos;
  }

  const WCHAR* text_;
  ULONGLONG length_;
  STYLEDTEXT* st_;
  std::vector<Element> stack_;
  // Stack indexes of the open elements by lowercased name, in ascending order.
  std::unordered_map<std::u16string, std::vector<size_t>> byName_;
  std::vector<size_t> stops_[std::size(kImpliedEnds)];
  MARKUPSCAN scan_;
  ULONGLONG indent_ = 0, preDepth_ = 0, tags_ = 0, unmatched_ = 0, inlineEnd_ = kNone;
};

}  // namespace

int vwFormatHtml(const WCHAR* text, ULONGLONG length, STYLEDTEXT* st) { return HtmlFormatter(text, length, st).run(); }

// Keeps no stack and judges no nesting, so unlike vwFormatHtml it does not give up on unmatched
// end tags.
int vwFormatHtmlRawText(const WCHAR* text, ULONGLONG length, STYLEDTEXT* st) {
  ULONGLONG pos = 0;
  MARKUPTOKEN t{};
  MARKUPSCAN scan;
  while (!st->failed) {
    const int kind = vwNextMarkupToken(text, length, pos, &t, 1, &scan);
    if (kind == MK_END) break;
    pos = t.end;
    switch (kind) {
      case MK_MALFORMED:
        stCopyText(st, text, t.start, t.start + 1);
        pos = t.start + 1;
        break;
      case MK_TEXT: stCopyText(st, text, t.start, t.end); break;
      case MK_COMMENT: stCopyRange(st, text, t.start, t.end, 5); break;
      case MK_CDATA: stCopyCdata(st, text, t); break;
      case MK_DECL: stCopyRange(st, text, t.start, t.end, 6); break;
      default:
        stCopyTag(st, text, t, true);
        if (kind == MK_START && inList(kRawText, text, t.nameStart, t.nameEnd)) {
          const ULONGLONG rawEnd = vwFindRawTextEnd(text, length, t.end, t.nameStart, t.nameEnd);
          // Copied as plain text, since a '<' in a script would otherwise be taken for a tag. The
          // loop resumes at the end tag, which is then styled like any other.
          stCopyRange(st, text, t.end, rawEnd, 0);
          pos = rawEnd;
        }
        break;
    }
  }
  return !st->failed;
}
