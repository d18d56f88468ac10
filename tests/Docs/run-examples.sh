#!/bin/bash
# Runs the examples of a markdown file as one shell script, in a folder of its own: every "sh" block as it stands,
# and every "console" block as commands ("$ " lines) whose standard output and error together must be the lines
# that follow them. Any other block is no example. Usage: run-examples.sh DOCUMENT PROGRAMS SAMPLES SANDBOX
set -eu
document=$1 programs=$2 samples=$3 sandbox=$4

rm -rf "$sandbox"
mkdir -p "$sandbox/work"
ln -s "$samples" "$sandbox/work/samples"
script=$sandbox/examples.sh

# Each console command becomes a call of "expect", with the lines shown as its input.
awk '
    /^```sh$/ { mode = "sh"; next }
    /^```console$/ { mode = "console"; command = ""; next }
    /^```/ && mode != "" {
        if (mode == "console" && command != "") print "EXPECTED"
        mode = ""; next
    }
    /^```/ { mode = "other"; next }
    mode == "sh" { print; next }
    mode == "console" && /^\$ / {
        if (command != "") print "EXPECTED"
        command = substr($0, 3)
        gsub(/'\''/, "'\''\\'\'''\''", command)
        print "expect '\''" command "'\'' <<'\''EXPECTED'\''"
        next
    }
    mode == "console" { print }
' "$document" >"$script.body"

cat >"$script" <<'HEAD'
set -eu
failures=0
# Runs the command and compares what it says with the lines given, in which $KELTO_ROOT stands for that folder.
expect() {
    local said wanted
    said=$(eval "$1" 2>&1) || true
    wanted=$(cat)
    wanted=${wanted//'$KELTO_ROOT'/$KELTO_ROOT}
    if [ "$said" != "$wanted" ]; then
        echo "--- $1: the documentation shows" >&2
        echo "$wanted" >&2
        echo "--- but it says" >&2
        echo "$said" >&2
        failures=$((failures + 1))
    fi
}
HEAD
cat "$script.body" >>"$script"
echo 'exit $((failures > 0))' >>"$script"

cd "$sandbox/work"
# Only what the documentation sets up itself: a shell of the user's, with keltoctl on the way.
env -i PATH="$programs:/usr/bin:/bin" HOME="$sandbox/work" LANG=C.UTF-8 KELTO_USER=ann bash "$script"
