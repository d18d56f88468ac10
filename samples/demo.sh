#!/usr/bin/env bash
# Walks an extension through its life on a copy of the sample machine. Run it with `./dev demo` or `./dev demo win32`.
# usage: demo.sh <folder of keltoctl> <folder to work in, which is emptied>
#
# Where the folder holds keltoctl.exe, the programs are those of Windows, and the machine is a Wine prefix of the
# demo's own.
set -euo pipefail
samples=$(dirname "$(readlink -f "$0")")
programs=$(readlink -f "$1")
rm -rf "$2"
mkdir -p "$2"
cd "$2"

export LC_ALL=C
unset KELTO_CONFIG_HOST KELTO_ELEVATE LANG
if [[ -f $programs/keltoctl.exe ]]; then
    wine=$samples/../cmake/wine
    export WINEPREFIX=$PWD/machine
    keltoctl() { "$wine" "$programs/keltoctl.exe" "$@" | tr -d '\r'; }
    # The prefix is made at the first start. The user is the one who runs the demo.
    appdata=$("$wine" cmd.exe /c echo %APPDATA% | tr -d '\r')
    drive=machine/drive_c
    user_data=$drive$(sed 's/^C://; s|\\|/|g' <<<"$appdata")
else
    PATH=$programs:$PATH
    export KELTO_ROOT=$PWD/machine KELTO_USER=ann SSL_CERT_FILE=$PWD/author.pem SSL_CERT_DIR=$PWD/no-roots
    drive=machine
    user_data=$drive/Users/ann/AppData/Roaming
fi
menus=$user_data/Corvane/Brontel\ 2020/en_US/Configuration/Menus/Menus.xml

# On Windows a host's version is in its program's resources; elsewhere a file beside the program stands for them.
make_host_programs() {
    local version
    while IFS= read -r -d '' version; do
        printf '1 VERSIONINFO\nFILEVERSION %s\nBEGIN\nEND\n' "$(tr . , <"$version")" >host.rc
        i686-w64-mingw32-windres host.rc -O coff -o host.res
        echo 'int main(void) { return 0; }' | i686-w64-mingw32-gcc-posix -x c - -x none host.res -o "${version%.version}"
        rm "$version" host.rc host.res
    done < <(find "$drive" -name '*.exe.version' -print0)
}

make_machine() {
    mkdir -p "$drive" "$user_data" no-roots
    cp -r "$samples/machine/." "$drive"
    [[ -z ${wine:-} ]] || make_host_programs
    # What the machine had before, the demo does not show.
    find "$user_data" -type f >own.txt
}

# Windows trusts the roots in its certificate store. A certificate is kept there under its SHA-1 hash, as a list of
# properties of which number 32 is the certificate itself.
trust_author_on_windows() {
    local der hash size
    der=$(openssl x509 -in author.pem -outform DER | od -An -v -tx1 | tr -d ' \n')
    hash=$(openssl x509 -in author.pem -outform DER | sha1sum | cut -c1-40 | tr a-f A-F)
    size=$((${#der} / 2))
    size=$(printf '%02x%02x%02x%02x' $((size & 255)) $((size >> 8 & 255)) $((size >> 16 & 255)) $((size >> 24)))
    "$wine" reg.exe add "HKCU\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\$hash" /v Blob \
        /t REG_BINARY /d "2000000001000000$size$der" /f >/dev/null
}

# A certificate for code signing. On Linux SSL_CERT_FILE puts it in place of the system's file of trusted roots, and
# SSL_CERT_DIR names an empty folder in place of the system's folder of them, so that it is the only root this run trusts.
make_author() {
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc -days 2 -subj '/CN=Sample Author' \
        -addext extendedKeyUsage=codeSigning -keyout author.key -out author.pem 2>/dev/null
}

make_package() {
    local folder=word-count-$1 signature
    cp -r "$samples/word-count/$1" "$folder"
    signature=$(cd "$folder" && sha256sum -- * |
        openssl cms -sign -binary -nodetach -outform DER -signer ../author.pem -inkey ../author.key | base64 -w 0)
    mkdir "$folder/META-INF"
    echo "<signatures><cms>$signature</cms></signatures>" >"$folder/META-INF/signatures.xml"
    (cd "$folder" && zip -q -r "../$folder.qbk" .)
}

# The user's files, without the library's and the hosts' own, and the extension's entries in Brontel's menus.
visible_state() {
    find "$user_data" -path "$user_data/Corvane" -prune -o -type f -print | { grep -vxFf own.txt || true; } |
        sed "s|^$drive|file  C:|; s|/|\\\\|g" | sort
    [[ ! -f $menus ]] || grep -o '<menuitem[^>]*WordCount[^>]*>' "$menus" |
        sed 's/.* name="\([^"]*\)".*/menu  Brontel: Commands > \1/' | sort || true
}

# Runs keltoctl and shows what has come and gone.
step() {
    local word shown=keltoctl
    for word in "$@"; do
        [[ $word == *' '* ]] && shown+=" \"$word\"" || shown+=" $word"
    done
    printf '\n$ %s\n' "$shown"
    visible_state >before.txt
    keltoctl "$@"
    visible_state >after.txt
    comm -23 before.txt after.txt | sed 's/^/  - /'
    comm -13 before.txt after.txt | sed 's/^/  + /'
}

# The demo is also a check of the build.
expect_lines() {
    [[ $(wc -l <after.txt) == "$1" ]] || { echo "Expected $1 files and menu entries, not:" && cat after.txt && exit 1; } >&2
}

# A change to the menus keeps what the host itself wrote there, the line break inside a text among it.
expect_hosts_text() {
    grep -qF '<tip>Tidies the markup,&#13;' "$menus" ||
        { echo "The host's own menu entry was changed:" && grep -A2 Commands_Tidy "$menus" && exit 1; } >&2
}

make_machine
make_author
[[ -z ${wine:-} ]] || trust_author_on_windows
make_package 1.0
make_package 1.1
echo "A sample machine lies in $2/machine. Lines with + and - show what comes and goes on it."

step products
step install word-count-1.0.qbk
expect_lines 3
expect_hosts_text
step show "Word Count"
step disable "Word Count"
expect_lines 0
step enable "Word Count"
expect_lines 3
step install --yes word-count-1.1.qbk
expect_lines 4
step list
step remove "Word Count"
expect_lines 0
