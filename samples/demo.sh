#!/usr/bin/env bash
# Walks an extension through its life on a copy of the sample machine. Run it with `./dev demo`.
# usage: demo.sh <folder of keltoctl> <folder to work in, which is emptied>
set -euo pipefail
samples=$(dirname "$(readlink -f "$0")")
PATH=$(readlink -f "$1"):$PATH
rm -rf "$2"
mkdir -p "$2"
cd "$2"

export LC_ALL=C KELTO_ROOT=$PWD/machine KELTO_USER=ann SSL_CERT_FILE=$PWD/author.pem SSL_CERT_DIR=$PWD/no-roots
unset KELTO_CONFIG_HOST KELTO_ELEVATE LANG
user_data=machine/Users/ann/AppData/Roaming
menus=$user_data/Corvane/Brontel\ 2020/en_US/Configuration/Menus/Menus.xml

make_machine() {
    cp -r "$samples/machine" machine
    mkdir no-roots
    mkdir -p "$user_data"
}

# A certificate for code signing. SSL_CERT_FILE puts it in place of the system's file of trusted roots, and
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
    find "$user_data" -path "$user_data/Corvane" -prune -o -type f -print |
        sed 's|^machine|file  C:|; s|/|\\|g' | sort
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

make_machine
make_author
make_package 1.0
make_package 1.1
echo "A sample machine lies in $2/machine. Lines with + and - show what comes and goes on it."

step products
step install word-count-1.0.qbk
expect_lines 3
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
