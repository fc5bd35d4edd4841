// The lists of tagged files a menu script's "#QTTag " line writes.
#include <cerrno>
#include <cstdio>

#include "core/filelist.h"
#include "core/model.h"
#include "fs/qio.h"
#include "launch/menubatch.h"
#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/busy.h"

namespace {

// The options of a list, as given after its file name.
struct TagListOptions {
  bool blanks = false;      // -s: separated by blanks, one line end at the end
  bool append = false;      // -a
  bool bare = false;        // -uq: host paths unquoted
  bool codePage437 = false;  // -CO; -CA keeps the names' bytes, as does the default
  size_t templateAt = 0;    // -f: where the template begins in the option text (0: "%1")
};

// The list's path in drive form: a plain name is placed in the current directory; a name beginning
// with '/' is a host path; '/' elsewhere separates folders as '\' does.
std::u16string placeList(std::u16string name) {
  if (name.starts_with(u'/')) return hostToDrivePath(lineToHost(name));
  for (char16_t& c : name)
    if (c == u'/') c = u'\\';
  if (name.find_first_of(u"\\:") != std::u16string::npos || !gView.psi) return name;
  std::u16string path = gView.psi->pszFullName;
  if (path.empty() || path.back() != u'\\') path += u'\\';
  return path + name;
}

// The bytes of one entry's line: the names' exact bytes, or with -CO code page 437 (a character
// it cannot hold as '?').
std::string listBytes(const std::u16string& line, bool codePage437) {
  std::string bytes = lineToHost(line);
  if (!codePage437) return bytes;
  std::u16string wide = utf8ToWide(bytes);
  std::string oem(wide.size() * 2 + 1, '\0');
  int n = WideCharToMultiByte(CP_OEMCP, 0, wide.data(), int(wide.size()), oem.data(), int(oem.size()), nullptr,
                              nullptr);
  oem.resize(size_t(n > 0 ? n : 0));
  return oem;
}

}  // namespace

std::u16string WriteTagList(const ScriptLine& spec, DWORD fileIndex) {
  std::u16string_view text = spec.text;
  size_t begin = 0;
  while (begin < text.size() && text[begin] == u' ') ++begin;
  size_t nameBegin = begin, nameEnd;
  if (begin < text.size() && text[begin] == u'"') {
    nameBegin = begin + 1;
    nameEnd = text.find(u'"', nameBegin);
    if (nameEnd == std::u16string_view::npos) nameEnd = text.size();
  } else {
    nameEnd = text.find(u' ', begin);
    if (nameEnd == std::u16string_view::npos) nameEnd = text.size();
  }
  TagListOptions o;
  size_t after = std::min(nameEnd + (nameBegin > begin ? 1 : 0), text.size());
  if (after < text.size()) {
    // Options count anywhere after the name's first character, as substrings.
    std::u16string_view options = text.substr(begin + 1);
    o.blanks = options.find(u"-s") != std::u16string_view::npos;
    o.append = options.find(u"-a") != std::u16string_view::npos;
    o.bare = options.find(u"-uq") != std::u16string_view::npos;
    o.codePage437 = options.find(u"-CA") == std::u16string_view::npos && options.find(u"-CO") != std::u16string_view::npos;
    size_t f = options.find(u"-f");
    if (f != std::u16string_view::npos) o.templateAt = begin + 1 + f + 2;
  }

  // The path, placed and then %-expanded in drive form.
  ScriptLine name = SliceScriptLine(spec, nameBegin, nameEnd, false);
  std::u16string placed = placeList(name.text);
  size_t shift = placed.size() - name.text.size();
  for (TemplateValue& v : name.values) v.at += shift;
  std::u16string path;
  if (ExpandCommandText(fileIndex, u"", placed, 0, QUOTE_OFF, path, nullptr, name.values) != 0 || path.empty())
    return u"Cannot create file: [" + placed + u"]";

  ScriptLine templ = o.templateAt ? SliceScriptLine(spec, o.templateAt, text.size(), false) : ScriptLine{u"%1", {}};
  bool exists = qioGetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  FILE* file = qioFopen(path.c_str(), o.append && exists ? u"ab" : u"wb");
  if (!file) return u"Cannot create file: [" + path + u"]";

  int quoting = o.bare ? QUOTE_HOST_BARE : QUOTE_SHELL;
  bool written = true;
  std::u16string line;
  std::string bytes;
  for (LONG i = 0; gView.list && i < gView.count && written; ++i) {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    if (!e || !IsTagged(e, WORD(gUi.pane))) continue;
    if (gfAbort.load()) break;
    if (ExpandCommandText(DWORD(i), u"", templ.text, 0, quoting, line, nullptr, templ.values) != 0) {
      std::fclose(file);
      return u"A name cannot be written into: [" + path + u"]";
    }
    bytes = listBytes(line, o.codePage437);
    bytes += o.blanks ? ' ' : '\n';
    written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  }
  if (written && o.blanks) written = std::fputc('\n', file) != EOF;
  int err = written ? 0 : errno;
  if (std::fclose(file) != 0 && written) err = errno, written = false;
  if (!written) {
    return err == ENOSPC ? std::u16string(u"Disk Full") : u"Cannot write to: [" + path + u"]";
  }
  return {};
}
