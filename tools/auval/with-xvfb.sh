#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private virtual X server:
#   with-xvfb.sh COMMAND [ARG...]
# Without Xvfb the command runs with --no-view added after its first word
# (the validator's switch) and without DISPLAY.
set -uo pipefail

[ $# -ge 1 ] || { echo "usage: with-xvfb.sh COMMAND [ARG...]" >&2; exit 2; }

if ! command -v Xvfb >/dev/null 2>&1; then
    echo "with-xvfb: no Xvfb; running without a display" >&2
    first=$1
    shift
    env -u DISPLAY "$first" --no-view "$@"
    exit $?
fi

server=
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts Xvfb on display $1; ready when its socket appears, failed when it
# exits first (another server took the number meanwhile).
start() {
    Xvfb ":$1" -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
    server=$!
    for ((i = 0; i < 100; i++)); do
        [ -S "/tmp/.X11-unix/X$1" ] && return 0
        kill -0 "$server" 2>/dev/null || break
        sleep 0.1
    done
    cleanup
    server=
    return 1
}

display=
for ((tries = 0, n = 90 + RANDOM % 300; tries < 5 && n < 1000; n++)); do
    # Taken: a lock file or a socket for it.
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    ((tries++))
    if start "$n"; then
        display=":$n"
        break
    fi
done
if [ -z "$display" ]; then
    echo "with-xvfb: Xvfb did not start" >&2
    exit 1
fi

DISPLAY=$display "$@"
exit $?
