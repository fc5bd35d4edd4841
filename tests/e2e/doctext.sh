#!/usr/bin/env bash
# Document text in a real terminal: a PDF opens as "DOC TEXT" (its pages' words through the
# reader program), t shows its own bytes and t again its text; a .docx and a mail show their text;
# an installer database shows its report; a PDF the reader cannot read shows its bytes; Esc
# leaves.
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: doctext.sh BUILD_DIR}
program=$(realpath "$build/tests/viewfile")
reader=$(realpath "$build/qdr_doctext")
work=$(mktemp -d)
socket=qdr-doctext-$$

. "$(dirname "$0")/lib/tmux.sh"

# A two-page PDF.
python3 - "$work/report.pdf" <<'PY'
import sys
objs = ["<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
for i, t in enumerate(["Quarterly report page one", "Second page words"]):
    c = "BT /F1 12 Tf 72 720 Td (%s) Tj ET" % t
    objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                "/Contents %d 0 R >>" % (5 + 2 * i))
    objs.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(c), c))
out, offs = "%PDF-1.4\n", []
for i, o in enumerate(objs):
    offs.append(len(out))
    out += "%d 0 obj\n%s\nendobj\n" % (i + 1, o)
x = len(out)
out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + "".join("%010d 00000 n \n" % o for o in offs)
out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, x)
open(sys.argv[1], "w").write(out)
PY
mkdir -p "$work/docx/word"
printf '<w:document><w:body><w:p><w:r><w:t>Hello from a docx</w:t></w:r></w:p><w:p><w:t>Tab</w:t><w:tab/><w:t>stop</w:t></w:p></w:body></w:document>' \
  >"$work/docx/word/document.xml"
(cd "$work/docx" && 7z a -tzip ../letter.docx word/document.xml >/dev/null)
printf 'Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe?=\r\nFrom: Anna <anna@example.org>\r\n\r\nThe mail body\r\n' >"$work/note.eml"
printf '%%PDF-1.4 damaged beyond reading\n' >"$work/broken.pdf"
msibuild "$work/setup.msi" -s "Demo package" "Ann Author" "Intel;1033" "{11111111-2222-3333-4444-555555555555}"

view() {
  tmx kill-session -t t 2>/dev/null || true
  tmx new-session -d -x 100 -y 30 -s t -e LC_ALL=C.UTF-8 -e "QDR_DOCTEXT_PROGRAM=$reader" "$program $1"
  wait_until "the viewer's key bar" screen_has "COMMANDS"
}

tmx start-server

view "$work/report.pdf"
wait_until "the document text word" screen_has "DOC TEXT"
wait_until "page one" screen_has "Quarterly report page one"
wait_until "page two" screen_has "Second page words"
press t
wait_until "the bytes" screen_has "%PDF-1.4"
screen_lacks "DOC TEXT" || fail "the bytes are still called document text"
press t
wait_until "the text again" screen_has "Quarterly report page one"
press Escape
wait_until "the viewer ended" screen_has "Viewer returned"

view "$work/letter.docx"
wait_until "the docx text" screen_has "Hello from a docx"
screen_has "DOC TEXT" || fail "the docx is not document text"
press Escape

view "$work/note.eml"
wait_until "the header block" screen_has "From: Anna <anna@example.org>"
wait_until "the decoded subject" screen_has "Subject: Grüße"
wait_until "the body" screen_has "The mail body"
press Escape

view "$work/setup.msi"
wait_until "the installer report" screen_has "setup.msi - Windows Installer database"
wait_until "the summary" screen_has "Demo package"
screen_has "DOC TEXT" || fail "the report is not document text"
press t
wait_until "the compound file's bytes" screen_lacks "Windows Installer database"
press Escape

view "$work/broken.pdf"
wait_until "its own bytes" screen_has "damaged beyond reading"
screen_lacks "DOC TEXT" || fail "a PDF without text is called document text"
press Escape
echo "doctext: ok"
