// Office Open XML and OpenDocument packages: their text parts through the archive engine, and
// the reduction of their XML to text.
#include "viewer/ooxml.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "archive/szcom.h"
#include "archive/szengine.h"
#include "archive/szextract.h"
#include "archive/szread.h"
#include "fs/qio.h"
#include "platform/fileapi.h"
#include "platform/heap.h"
#include "platform/wstr.h"
#include "viewer/docformats.h"

int gfOoxmlQuiet = 0;

namespace {

constexpr const char16_t* kOoxmlExtensions[] = {u".docx", u".docm", u".dotx", u".dotm", u".xlsx",
                                                u".xlsm", u".xltx", u".xltm", u".pptx", u".pptm",
                                                u".potx", u".potm", u".ppsx", u".ppsm"};
constexpr const char16_t* kOoxmlTextParts[] = {
    u"word/document.xml",    u"word/header*.xml",   u"word/footer*.xml",     u"word/footnotes.xml",
    u"word/endnotes.xml",    u"word/comments.xml",  u"xl/sharedStrings.xml", u"xl/comments*.xml",
    u"ppt/slides/slide*.xml", u"ppt/notesSlides/notesSlide*.xml"};
constexpr const char16_t* kOdfTextParts[] = {u"content.xml"};

constexpr ULONGLONG kPackageLimit = 0x10000000;
constexpr ULONGLONG kPartsLimit = 0x20000000;

// ---- XML reduction ----

bool delimiter(BYTE c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '/' || c == '>'; }

// The tag [p, p + n) (from '<' up to, not including, '>') begins with `name` and a delimiter.
template <size_t K>
bool tagIs(const BYTE* p, size_t n, const char (&name)[K]) {
  constexpr size_t k = K - 1;
  return n >= k && !memcmp(p, name, k) && (n == k || delimiter(p[k]));
}

// The output of a reduction: a malloc buffer that grows when a part writes more than its room
// (only OpenDocument's blank counts can); a failed growth drops the rest.
struct XmlWriter {
  WCHAR* out;
  ULONGLONG capacity;
  ULONGLONG n = 0;
  bool failed = false;
  void put(WCHAR c) {
    if (n == capacity && !grow()) return;
    out[n++] = c;
  }
  bool grow() {
    if (failed || capacity >= TEXTBUF_LIMIT) return failed = true, false;
    void* bigger = realloc(out, capacity * 2 * sizeof(WCHAR));
    if (!bigger) return failed = true, false;
    out = static_cast<WCHAR*>(bigger);
    capacity *= 2;
    return true;
  }
  // Copies the run of plain ASCII text at p (up to the first '<', '&', zero or byte above 0x7F,
  // or end), the bulk of a document; returns where it stopped. Sixteen bytes a step while the
  // room left holds the whole rest of the part (every byte gives at most one unit until then).
  const BYTE* plain(const BYTE* p, const BYTE* end) {
#if defined(__SSE2__)
    if (!failed && capacity - n >= ULONGLONG(end - p)) {
      WCHAR* o = out + n;
      const __m128i zero = _mm_setzero_si128(), lt = _mm_set1_epi8('<'), amp = _mm_set1_epi8('&');
      for (; end - p >= 16; p += 16, o += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // All sixteen are widened (the room holds them); only the plain ones are kept.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
        const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, lt), _mm_cmpeq_epi8(v, amp)),
                                          _mm_or_si128(_mm_cmpeq_epi8(v, zero), v));
        if (const int mask = _mm_movemask_epi8(stop)) {
          const int k = __builtin_ctz(unsigned(mask));
          n = ULONGLONG(o + k - out);
          return p + k;
        }
      }
      n = ULONGLONG(o - out);
    }
#endif
    while (p < end && *p > 0 && *p < 0x80 && *p != '<' && *p != '&') put(*p++);
    return p;
  }
  void code(ULONGLONG v) {
    if (v >= 0x10000 && v <= 0x10FFFF) {
      const SURROGATEPAIR pair = surrogatePair(char32_t(v));
      put(pair.high);
      put(pair.low);
    } else if (v >= 1 && v <= 0xFFFF) {
      put(WCHAR(v));
    }
  }
};

// The reference at p[0] == '&' (within [p, end)): its length when decoded into w, else 0 (the
// caller writes a literal '&').
size_t reference(const BYTE* p, const BYTE* end, XmlWriter& w) {
  const BYTE* semi = nullptr;
  for (const BYTE* q = p + 1; q < end && q <= p + 11; ++q)
    if (*q == ';') {
      semi = q;
      break;
    }
  if (!semi) return 0;
  const std::string_view name(reinterpret_cast<const char*>(p + 1), size_t(semi - p - 1));
  if (name.size() < 2) return 0;
  static constexpr struct {
    const char* name;
    WCHAR value;
  } kNamed[] = {{"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}};
  for (const auto& e : kNamed)
    if (name == e.name) {
      w.put(e.value);
      return size_t(semi - p + 1);
    }
  if (name[0] != '#') return 0;
  const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
  ULONGLONG v = 0;
  for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
    const char c = name[i];
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) break;
    v = v * (hex ? 16 : 10) + ULONGLONG(d);
  }
  if (!v) return 0;
  if (v <= 0x10FFFF) w.code(v);
  return size_t(semi - p + 1);
}

// One part's bytes: tags through `onTag` (given the tag without its '<' and '>'), references and
// UTF-8 decoded into w.
template <class OnTag>
void scanXml(const BYTE* p, const BYTE* end, XmlWriter& w, OnTag onTag) {
  while (p < end) {
    const BYTE c = *p;
    if (c == '<') {
      const BYTE* close = static_cast<const BYTE*>(memchr(p, '>', size_t(end - p)));
      if (!close) return;
      onTag(p + 1, size_t(close - p - 1));
      p = close + 1;
      continue;
    }
    if (c == '&') {
      const size_t used = reference(p, end, w);
      if (used) {
        p += used;
      } else {
        w.put(u'&');
        ++p;
      }
      continue;
    }
    if (c < 0x80) {
      if (c) w.put(c);
      p = w.plain(p + 1, end);
      continue;
    }
    int more = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    ULONGLONG v = more == 1 ? (c & 0x1F) : more == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = more > 0 && end - p > more;
    for (int i = 1; ok && i <= more; ++i) {
      if ((p[i] & 0xC0) != 0x80) ok = false;
      else v = (v << 6) | (p[i] & 0x3F);
    }
    if (!ok) {
      w.put(0xFFFD);
      ++p;
      continue;
    }
    w.code(v);
    p += more + 1;
  }
}

// The count of an OpenDocument text:s tag (its text:c attribute, 1 when none), at most 1,024.
ULONGLONG blankCount(const BYTE* tag, size_t n) {
  const std::string_view t(reinterpret_cast<const char*>(tag), n);
  const size_t at = t.find("text:c=");
  if (at == std::string_view::npos || at + 8 > n) return 1;
  ULONGLONG v = 0;
  for (size_t i = at + 8; i < n && t[i] >= '0' && t[i] <= '9' && v <= 1024; ++i) v = v * 10 + ULONGLONG(t[i] - '0');
  return v > 1024 ? 1024 : v;
}

}  // namespace

WCHAR* ConvertOoxmlXml(const BYTE* block, const ULONGLONG* offsets, ULONGLONG parts, ULONGLONG* units) {
  *units = 0;
  const ULONGLONG bytes = parts ? offsets[parts] - offsets[0] : 0;
  XmlWriter w{static_cast<WCHAR*>(malloc((bytes + parts) * 2 + 2)), bytes + parts + 1};
  if (!w.out) return nullptr;
  HeapPreferLargePages(w.out, (bytes + parts) * 2 + 2);
  for (ULONGLONG i = 0; i < parts; ++i) {
    scanXml(block + offsets[i], block + offsets[i + 1], w, [&w](const BYTE* tag, size_t n) {
      if (!n) return;
      // Most tags produce nothing: their first letter rules out the rest.
      if (tag[0] == '/') {
        if (tagIs(tag, n, "/w:p") || tagIs(tag, n, "/a:p") || tagIs(tag, n, "/w:tc") || tagIs(tag, n, "/si"))
          w.put(u'\n');
      } else if (tag[0] == 'w') {
        if (tagIs(tag, n, "w:br") || tagIs(tag, n, "w:cr")) w.put(u'\n');
        else if (tagIs(tag, n, "w:tab")) w.put(u'\t');
      } else if (tag[0] == 'a' && tagIs(tag, n, "a:br")) {
        w.put(u'\n');
      }
    });
    w.put(u'\n');
  }
  *units = w.n;
  return w.out;
}

WCHAR* ConvertOdfXml(const BYTE* xml, ULONGLONG length, ULONGLONG* units) {
  *units = 0;
  // Every byte gives at most one unit, but a text:s tag gives up to 1,024 blanks.
  XmlWriter w{static_cast<WCHAR*>(malloc(length * 2 + 2)), length + 1};
  if (!w.out) return nullptr;
  scanXml(xml, xml + length, w, [&w](const BYTE* tag, size_t n) {
    const bool empty = n && tag[n - 1] == '/';
    if (tagIs(tag, n, "/text:p") || tagIs(tag, n, "/text:h") || tagIs(tag, n, "text:line-break") ||
        tagIs(tag, n, "/table:table-row") || (empty && (tagIs(tag, n, "text:p") || tagIs(tag, n, "text:h"))))
      w.put(u'\n');
    else if (tagIs(tag, n, "text:tab") || tagIs(tag, n, "/table:table-cell") ||
             (empty && tagIs(tag, n, "table:table-cell")))
      w.put(u'\t');
    else if (tagIs(tag, n, "text:s"))
      for (ULONGLONG k = blankCount(tag, n); k; --k) w.put(u' ');
  });
  *units = w.n;
  return w.out;
}

namespace {

// The extraction callback of a package: the selected items' memory streams.
struct PACKAGE_EXTRACT : SZ_EXTRACT_CALLBACK {
  uint32_t count;
  const uint32_t* indices;
  SZ_OUT_MEM* streams;
  std::atomic<int32_t> cancelled;
  std::thread::id caller;
};

HRESULT OoxmlGetStream(PACKAGE_EXTRACT* self, uint32_t index, void** stream, int32_t askMode) {
  *stream = nullptr;
  // The keyboard is read only on the thread that asked for the text.
  if (!gfOoxmlQuiet && !self->cancelled && std::this_thread::get_id() == self->caller && docCancelled())
    self->cancelled = 1;
  if (self->cancelled) return SZ_E_ABORT;
  if (askMode != 0) return SZ_S_OK;
  // The selected items were taken in the package's order: their indices ascend, and a package of
  // many parts must not cost a walk over the list for each of them.
  const uint32_t* end = self->indices + self->count;
  const uint32_t* at = std::lower_bound(self->indices, end, index);
  if (at == end || *at != index) return SZ_S_OK;
  SZ_OUT_MEM& slice = self->streams[at - self->indices];
  if (!slice.table) return SZ_S_OK;
  // Handed out counted: the stream outlives the engine's release, so that what its item wrote
  // can be measured after the extraction.
  ++slice.refs;
  *stream = &slice;
  return SZ_S_OK;
}

// The text parts matching `masks` of the package in `file` (size bytes), extracted and reduced by
// `convert`: a new UTF-16 buffer (malloc) of *units units, or null.
template <class Convert>
WCHAR* packageText(const BYTE* file, ULONGLONG size, const char16_t* const* masks, size_t maskCount,
                   ULONGLONG* units, bool* cancelled, Convert convert) {
  *units = 0;
  *cancelled = false;
  if (size < 22 || size > kPackageLimit || file[0] != 'P' || file[1] != 'K') return nullptr;
  if (!szIsEngineLoaded() && szLoadEngine() != 0) return nullptr;
  SZ_IN_MEM input;
  if (!szInMemInit(&input, file, uint32_t(size))) return nullptr;
  void* handler = szOpenWithAnyFormat(&input, 0, nullptr, nullptr, nullptr);
  std::vector<uint32_t> indices;
  std::vector<ULONGLONG> offsets{0};
  uint32_t items = 0;
  if (handler && szInGetNumberOfItems(handler, &items) == SZ_S_OK) {
    for (uint32_t i = 0; i < items; ++i) {
      SZPROPVARIANT path{};
      szInGetProperty(handler, i, kpidPath, &path);
      bool wanted = false;
      if (path.vt == VT_BSTR && path.bstrVal) {
        const std::u16string name = szItemName(path.bstrVal);
        if (name.size() < 700)
          for (size_t m = 0; m < maskCount && !wanted; ++m) wanted = arcMatchItemMask(masks[m], name.c_str()) != 0;
      }
      PropVariantClear(&path);
      if (!wanted) continue;
      SZPROPVARIANT itemSize{};
      szInGetProperty(handler, i, kpidSize, &itemSize);
      ULONGLONG n = itemSize.vt == VT_UI2 ? itemSize.uiVal
                    : itemSize.vt == VT_UI4 ? itemSize.ulVal
                    : itemSize.vt == VT_UI8 ? itemSize.uhVal
                                            : 0;
      PropVariantClear(&itemSize);
      if (!n || n > kPartsLimit - offsets.back()) continue;
      indices.push_back(i);
      offsets.push_back(offsets.back() + n);
    }
  }
  WCHAR* result = nullptr;
  BYTE* block = nullptr;
  std::vector<SZ_OUT_MEM> streams(indices.size());
  for (SZ_OUT_MEM& s : streams) s.table = nullptr;
  // The slices are as large as the items claim, which a few hundred bytes of headers can make
  // hundreds of megabytes: the block comes straight from the system as zero pages, so what no
  // item writes costs neither memory nor time to take and give back. The parts and their text are
  // megabytes written once each: fewer, larger pages.
  bool made = !indices.empty() &&
              (block = static_cast<BYTE*>(VirtualAlloc(nullptr, offsets.back() + 1, MEM_RESERVE | MEM_COMMIT,
                                                       PAGE_READWRITE))) != nullptr;
  if (made) HeapPreferLargePages(block, offsets.back() + 1);
  for (size_t i = 0; made && i < indices.size(); ++i)
    made = szOutMemInit(&streams[i], block + offsets[i], uint32_t(offsets[i + 1] - offsets[i])) != 0;
  if (made) {
    PACKAGE_EXTRACT callback;
    if (szExtractCbInit(&callback, handler, nullptr)) {
      callback.count = uint32_t(indices.size());
      callback.indices = indices.data();
      callback.streams = streams.data();
      callback.cancelled = 0;
      callback.caller = std::this_thread::get_id();
      callback.table[5] = szSlot(OoxmlGetStream);
      (void)szInExtract(handler, indices.data(), uint32_t(indices.size()), 0, &callback);
      *cancelled = callback.cancelled != 0;
      szObjectRelease(static_cast<SZ_EXTRACT_CALLBACK*>(&callback));
      if (!*cancelled) {
        // Each part as long as its item wrote, moved up behind the one before. The rest of a
        // slice stays zero and gives no text: an item whose headers claim hundreds of megabytes
        // it does not hold must not cost the reading (and so the memory) of what it never wrote.
        std::vector<ULONGLONG> filled{0};
        for (size_t i = 0; i < indices.size(); ++i) {
          const ULONGLONG n = streams[i].cursor->position;
          memmove(block + filled.back(), block + offsets[i], n);
          filled.push_back(filled.back() + n);
        }
        result = convert(block, filled.data(), ULONGLONG(indices.size()), units);
      }
    }
  }
  for (SZ_OUT_MEM& s : streams)
    if (s.table) szObjectRelease(&s);
  if (handler) szRelease(handler);
  szObjectRelease(&input);
  if (block) VirtualFree(block, 0, MEM_RELEASE);
  if (result && !*units) {
    free(result);
    result = nullptr;
  }
  return result;
}

}  // namespace

int IsOoxmlFile(const WCHAR* path) {
  const WCHAR* ext = docExtension(path);
  if (!ext) return 0;
  for (const char16_t* e : kOoxmlExtensions)
    if (!_wcsicmp(ext, e)) return 1;
  return 0;
}

BYTE* GetOoxmlText(HANDLE file, int wide, ULONGLONG* count) {
  *count = 0;
  struct Rewind {
    HANDLE h;
    ~Rewind() { (void)SetFilePointerEx(h, LARGE_INTEGER{}, nullptr, FILE_BEGIN); }
  } rewind{file};
  LARGE_INTEGER size{};
  if (!qioGetFileSizeEx(file, &size)) return nullptr;
  const ULONGLONG n = ULONGLONG(size.QuadPart);
  if (n < 22 || n > kPackageLimit) return nullptr;
  BYTE* bytes = static_cast<BYTE*>(malloc(n));
  if (!bytes) return nullptr;
  (void)SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
  ULONGLONG done = 0;
  while (done < n) {
    DWORD got = 0;
    if (!ReadFile(file, bytes + done, DWORD(std::min<ULONGLONG>(n - done, 1u << 24)), &got, nullptr) || !got) break;
    done += got;
  }
  ULONGLONG units = 0;
  bool cancelled = false;
  WCHAR* text = done == n ? packageText(bytes, n, kOoxmlTextParts, std::size(kOoxmlTextParts), &units, &cancelled,
                                        ConvertOoxmlXml)
                          : nullptr;
  free(bytes);
  if (!text) return nullptr;
  TEXTBUF buffer{text, units, units};
  return docFinishText(&buffer, wide, count);
}

BYTE* GetOoxmlViewerText(HANDLE file, ULONGLONG* count) {
  gfOoxmlQuiet = 1;
  ULONGLONG bytes = 0;
  BYTE* text = GetOoxmlText(file, 1, &bytes);
  gfOoxmlQuiet = 0;
  *count = 0;
  if (!text) return nullptr;
  BYTE* grown = static_cast<BYTE*>(realloc(text, bytes + 4));
  if (!grown) {
    free(text);
    return nullptr;
  }
  memmove(grown + 2, grown, bytes);
  const WCHAR mark = 0xFEFF, zero = 0;
  memcpy(grown, &mark, 2);
  memcpy(grown + 2 + bytes, &zero, 2);
  *count = bytes + 2;
  return grown;
}

int OdfDocumentText(const WCHAR* path, TEXTBUF* text) {
  std::string bytes;
  if (!docReadFile(path, kPackageLimit, bytes)) return -1;
  const int quiet = gfOoxmlQuiet;
  gfOoxmlQuiet = gfDocTextQuiet;
  ULONGLONG units = 0;
  bool cancelled = false;
  WCHAR* content = packageText(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(), kOdfTextParts,
                               std::size(kOdfTextParts), &units, &cancelled,
                               [](const BYTE* block, const ULONGLONG* offsets, ULONGLONG, ULONGLONG* n) {
                                 return ConvertOdfXml(block + offsets[0], offsets[1] - offsets[0], n);
                               });
  gfOoxmlQuiet = quiet;
  if (!content) return cancelled ? 0 : -1;
  TextBufAppend(text, content, units);
  free(content);
  return 1;
}
