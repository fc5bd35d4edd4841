#!/usr/bin/env bash
# FTP sites and a phone on drive letters in a real terminal, against vsftpd (FTPS with a certificate made
# here, which no one trusts) and the plain test server on loopback: 'l', F6 and an ftpes://
# address bring the certificate box; Esc refuses it, S saves it and the site is logged on Z:;
# a file is copied from the site and one back; a new run logs the site without the box, and one
# whose certificate has expired brings the box naming the expiry and is refused. A user's
# address asks for the password masked, and the password stays out of the history and every file
# the runs wrote. mtp:// logs the fake phone (QDR_MTP_FAKE).
set -euo pipefail
export LC_ALL=C.UTF-8

build=${1:?usage: ftpsites.sh BUILD_DIR}
source_dir=$(realpath "$(dirname "$0")/../..")
work=$(mktemp -d)
# QDR.HST, and QDRFTP.CRT beside it, live beside the program: a private copy of it.
mkdir -p "$work/bin"
cp "$build/qdr64" "$work/bin/qdr64"
program=$work/bin/qdr64
socket=qdr-ftpsites-$$

. "$(dirname "$0")/lib/tmux.sh"

[ "$(id -u)" -eq 0 ] && [ -x /usr/sbin/vsftpd ] && command -v openssl >/dev/null || {
  echo "ftpsites: needs root, vsftpd and openssl (scripts/deps.sh); skipped"
  exit 77
}
/usr/bin/python3 -c "import pyftpdlib" 2>/dev/null || { echo "ftpsites: python3-pyftpdlib missing; skipped"; exit 77; }

servers=()
cleanup() {
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  tmx kill-server 2>/dev/null || true
  remove_work
}
type_text() { tmx send-keys -t t -l "$1"; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
port_open() { python3 -c "import socket, sys; socket.create_connection(('127.0.0.1', $1), 1)" 2>/dev/null; }

# vsftpd: anonymous FTPS on a root of its own, run as nobody. Arguments: its folder (holding
# cert.pem and key.pem; root/ is the anonymous root), and YES for TLS from the first byte (ftps://)
# or NO for AUTH TLS (ftpes://). Sets $port.
start_vsftpd() {
  local dir=$1 implicit=$2
  port=$(free_port)
  mkdir -p "$dir/root" "$dir/empty"
  cat > "$dir/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
seccomp_sandbox=NO
run_as_launching_user=YES
anonymous_enable=YES
local_enable=NO
ftp_username=nobody
anon_root=$dir/root
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
ssl_enable=YES
implicit_ssl=$implicit
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
rsa_cert_file=$dir/cert.pem
rsa_private_key_file=$dir/key.pem
secure_chroot_dir=$dir/empty
pasv_min_port=$((port + 1))
pasv_max_port=$((port + 20))
CONF
  chown -R nobody:nogroup "$dir"
  setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/sbin/vsftpd "$dir/vsftpd.conf" </dev/null >/dev/null 2>&1 &
  servers+=($!)
  wait_until "vsftpd" port_open "$port"
}

# The site with a certificate made here, which no one trusts.
ftpd=$work/vsftpd
mkdir -p "$ftpd/root" "$work/tree/src" "$work/home" "$work/phones/Phone/Internal storage/DCIM"
echo "from the site" > "$ftpd/root/remote.txt"
echo "from here" > "$work/tree/src/local.txt"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost \
  -addext subjectAltName=IP:127.0.0.1 -days 30 -keyout "$ftpd/key.pem" -out "$ftpd/cert.pem" 2>/dev/null
chmod 0755 "$work"
start_vsftpd "$ftpd" NO

# A site whose certificate has expired, issued by a CA the program's runs trust (SSL_CERT_FILE):
# the expiry is what the box names.
ca=$work/ca
expired=$work/expired
mkdir -p "$ca/issued" "$expired"
touch "$ca/index.txt"
echo 01 > "$ca/serial"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=QdrTestCA -days 30 \
  -keyout "$ca/key.pem" -out "$ca/cert.pem" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost \
  -keyout "$expired/key.pem" -out "$expired/request.pem" 2>/dev/null
cat > "$ca/ca.cnf" <<CNF
[ca]
default_ca = test
[test]
database = $ca/index.txt
new_certs_dir = $ca/issued
serial = $ca/serial
default_md = sha256
policy = any
x509_extensions = server
[any]
commonName = supplied
[server]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
CNF
openssl ca -batch -notext -config "$ca/ca.cnf" -cert "$ca/cert.pem" -keyfile "$ca/key.pem" \
  -startdate 20200101000000Z -enddate 20200201000000Z -in "$expired/request.pem" -out "$expired/cert.pem" 2>/dev/null
site_port=$port
start_vsftpd "$expired" YES
expired_port=$port
port=$site_port

# The plain server of the unit tests: user "user", password "secret".
mkdir -p "$work/plain"
coproc plain { exec /usr/bin/python3 "$source_dir/tests/tools/plainftpd.py" "$work/plain"; }
servers+=($plain_PID)
read -r plain_port <&"${plain[0]}"

start() {
  # A folder of its own: a QDR.HST in the folder the tests run in would take the history and the
  # certificate file there.
  tmx new-session -d -x 110 -y 32 -s t -c "$work" -e LC_ALL=C.UTF-8 -e "QDRDRIVES=T=$work/tree" -e "HOME=$work/home" \
    -e "XDG_CONFIG_HOME=$work/home/.config" -e "QDR_MTP_FAKE=$work/phones" -e "SSL_CERT_FILE=$ca/cert.pem" \
    "$program T:"
  wait_until "the tree of T:" screen_has "src"
}
open_dialog() {
  press l
  wait_until "the log-disk prompt" screen_has "LOG DISK DRIVE"
  press F6
  wait_until "the site dialog" screen_has "LOG FTP/MTP:"
}
quit() {
  press q
  wait_until "the quit question" screen_has "Are you sure you wish to exit?"
  press y
  wait_until "the program's end" pane_dead
  tmx kill-server
}

# No path: the site's own folder (vsftpd runs without a chroot here, its root is a host folder).
site="ftpes://127.0.0.1:$port"
start
open_dialog
type_text "$site"
press Enter
wait_until "the certificate box" screen_has "The certificate of 127.0.0.1 is not trusted:"
screen_has "SHA-1 " || fail "no fingerprint in the box"
screen_has "Its issuer is not one this system trusts" || fail "no reason in the box"
press Escape
wait_until "the refusal" screen_has "FTP The server's certificate was refused"
press Enter
# The dialog comes back with the site offered again.
wait_until "the site offered again" screen_has "LOG FTP/MTP: $site"
press Enter
wait_until "the certificate box again" screen_has "is not trusted:"
press s
wait_until "Z: logged" screen_has "remote.txt"
crt=$(find "$work" -name QDRFTP.CRT)
[ -n "$crt" ] && [ "$(grep -c '^127\.0\.0\.1 [0-9A-F:]\{59\}'$'\r''$' "$crt")" -eq 1 ] || fail "QDRFTP.CRT does not hold the one line"

# The site's file to T:\src, then both files of T:\src to the site.
press Enter
wait_until "the site's files" screen_has "remote.txt"
press C-t
press C-c
wait_until "the copy prompt" screen_has "COPY"
press Enter
wait_until "the destination prompt" screen_has "Enter path"
type_text 'T:\src'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
wait_until "the copy from the site" test -f "$work/tree/src/remote.txt"
cmp -s "$ftpd/root/remote.txt" "$work/tree/src/remote.txt" || fail "the copy from the site differs"
# Each Esc is followed by a wait for the screen it leads to: a key sent right after it would
# reach the program as an Alt combination.
press Escape
# The side panel stands in both windows: the tree's own key bar tells that the Esc was taken.
wait_until "the tree" screen_has "TREE      Avail"
press l
wait_until "the log-disk prompt" screen_has "LOG DISK DRIVE"
press T
wait_until "the tree of T:" screen_has "src"
press End
press Enter
wait_until "the files of T:\\src" screen_has "local.txt"
press C-t
press C-c
wait_until "the copy prompt" screen_has "COPY"
press Enter
wait_until "the destination prompt" screen_has "Enter path"
type_text 'Z:\'
press Enter
wait_until "the replace question" screen_has "Automatically replace existing files?"
press y
wait_until "the copy to the site" test -f "$ftpd/root/local.txt"
wait_until "the whole copy" cmp -s "$work/tree/src/local.txt" "$ftpd/root/local.txt"
press Escape
wait_until "the tree" screen_has "TREE      Avail"
quit

# A new run: the saved certificate is trusted without a box.
start
open_dialog
type_text "$site"
press Enter
wait_until "Z: logged again" screen_has "local.txt"
screen_lacks "not trusted" || fail "the box came again"

# An expired certificate: the box names the expiry, and Esc refuses it.
open_dialog
type_text "ftps://127.0.0.1:$expired_port"
press Enter
wait_until "the box of the expired certificate" screen_has "The certificate of 127.0.0.1 is not trusted:"
screen_has "It has expired, or is not valid yet" || fail "the box does not name the expiry"
press Escape
wait_until "the refusal of the expired certificate" screen_has "FTP The server's certificate was refused"
press Enter
wait_until "the expired site offered again" screen_has "LOG FTP/MTP: ftps://127.0.0.1:$expired_port"
press Escape
# Esc from the site dialog goes back to the log-disk prompt, and one more to the tree.
wait_until "the log-disk prompt after the refusal" screen_has "LOG DISK DRIVE"
press Escape
wait_until "the tree after the refusal" screen_has "TREE      Avail"

# A user's site asks for the password, masked; the history keeps the address without it.
plain_site="ftp://user@127.0.0.1:$plain_port/"
echo "plain" > "$work/plain/plain.txt"
open_dialog
type_text "$plain_site"
press Enter
wait_until "the password prompt" screen_has "Password for $plain_site:"
type_text secret
wait_until "the masked password" screen_has "******"
screen_lacks secret || fail "the password shows"
press Enter
wait_until "Y: logged" screen_has "plain.txt"
open_dialog
press Up
wait_until "the history" screen_has "$plain_site"
screen_lacks "secret" || fail "the history shows the password"
press Escape
press Escape
press Escape
wait_until "the tree" screen_has "TREE      Avail"

# The fake phone: its storage at the top of its drive.
open_dialog
type_text "mtp://"
press Enter
wait_until "the phone logged" screen_has "Internal storage"
quit
if grep -rlF --exclude=qdr64 secret "$work/home" "$work/tree" "$work/bin" 2>/dev/null; then
  fail "a file the runs wrote holds the password"
fi
echo "ftpsites: ok"
