#!/usr/bin/env bash
# Wraps a VST 2.4 plug-in in an AudioUnit bundle and validates it:
#   check-wrapped.sh AUVAL WRAPPER_SO PLUGIN_SO OUT_DIR NAME SUBTYPE MANUFACTURER PARAMGEN
# Exits 77 (skipped) when PLUGIN_SO is not installed.
set -euo pipefail

[ $# -eq 8 ] || { echo "usage: check-wrapped.sh AUVAL WRAPPER_SO PLUGIN_SO OUT_DIR NAME SUBTYPE MANUFACTURER PARAMGEN" >&2; exit 2; }
auval=$1 wrapper=$2 plugin=$3 out=$4 name=$5 subtype=$6 manufacturer=$7 paramgen=$8
here=$(dirname -- "$0")

if [ ! -e "$plugin" ]; then
    echo "skipped: $plugin is not installed"
    exit 77
fi
bundle=$(bash "$here/make-wrapper-bundle.sh" "$wrapper" "$plugin" "$out" "$name" "$subtype" "$manufacturer" "$paramgen")
exec bash "$here/with-xvfb.sh" "$auval" "$bundle"
