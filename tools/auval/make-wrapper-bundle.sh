#!/usr/bin/env bash
# Makes an AudioUnit bundle that wraps a third-party VST 2.4 plug-in:
#   make-wrapper-bundle.sh WRAPPER_SO PLUGIN_SO OUT_DIR NAME SUBTYPE MANUFACTURER PARAMGEN
# gives OUT_DIR/NAME.component/Contents/
#   Info.plist                       registration and wrapper configuration
#   x86_64-linux/Tandem.so           a copy of WRAPPER_SO
#   Resources/NAME.vst/Contents/     the plug-in's bundle: Info.plist and
#     x86_64-linux/<plug-in>.so        a symbolic link to PLUGIN_SO
#   Resources/TDParameters.txt       every parameter by its own name, 0..1 (PARAMGEN
#                                      is vlt2-paramgen, which asks the plug-in)
#   Resources/TDFactoryPresets.txt   an empty factory preset list
# The wrapper does not open without the last two files. A bundle made before
# is replaced.
set -euo pipefail

usage() {
    echo "usage: make-wrapper-bundle.sh WRAPPER_SO PLUGIN_SO OUT_DIR NAME SUBTYPE MANUFACTURER PARAMGEN" >&2
    exit 2
}

[ $# -eq 7 ] || usage
wrapper=$1 plugin=$2 out=$3 name=$4 subtype=$5 manufacturer=$6 paramgen=$7

[ -f "$wrapper" ] || { echo "make-wrapper-bundle: no wrapper module: $wrapper" >&2; exit 1; }
[ -f "$plugin" ] || { echo "make-wrapper-bundle: no plug-in: $plugin" >&2; exit 1; }
[ ${#subtype} -eq 4 ] || { echo "make-wrapper-bundle: SUBTYPE must be 4 characters: '$subtype'" >&2; exit 2; }
[ ${#manufacturer} -eq 4 ] || { echo "make-wrapper-bundle: MANUFACTURER must be 4 characters: '$manufacturer'" >&2; exit 2; }
case $name in
    */* | '' | . | ..) echo "make-wrapper-bundle: NAME must be a plain file name: '$name'" >&2; exit 2 ;;
esac

# Text placed inside XML elements.
xml() {
    local text=$1
    text=${text//&/&amp;}
    text=${text//</&lt;}
    text=${text//>/&gt;}
    printf '%s' "$text"
}

plugin_path=$(realpath -- "$plugin")
plugin_file=$(basename -- "$plugin_path")
plugin_exe=${plugin_file%.so}
# Identifiers may hold letters, digits, '-' and '.' only.
ident=$(printf '%s' "$name" | tr -c 'A-Za-z0-9.-' '-')

mkdir -p -- "$out"
bundle="$out/$name.component"
rm -rf -- "$bundle"
contents="$bundle/Contents"
vst="$contents/Resources/$name.vst/Contents"
mkdir -p -- "$contents/x86_64-linux" "$vst/x86_64-linux"

cp -- "$wrapper" "$contents/x86_64-linux/Tandem.so"
ln -s -- "$plugin_path" "$vst/x86_64-linux/$plugin_exe.so"

cat >"$contents/Info.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>Tandem</string>
	<key>CFBundleIdentifier</key>
	<string>org.volantor.wrapped.$(xml "$ident")</string>
	<key>CFBundleName</key>
	<string>$(xml "$name")</string>
	<key>CFBundlePackageType</key>
	<string>BNDL</string>
	<key>CFBundleShortVersionString</key>
	<string>1.0.0</string>
	<key>TDConfig</key>
	<dict>
		<key>AutoConvertPresets</key>
		<false/>
		<key>PresetIsFXB</key>
		<false/>
		<key>UpdateNameOnLoad</key>
		<false/>
		<key>CanDoMonoIO</key>
		<false/>
	</dict>
	<key>AudioComponents</key>
	<array>
		<dict>
			<key>type</key>
			<string>aumu</string>
			<key>subtype</key>
			<string>$(xml "$subtype")</string>
			<key>manufacturer</key>
			<string>$(xml "$manufacturer")</string>
			<key>name</key>
			<string>$(xml "$name")</string>
			<key>version</key>
			<integer>65536</integer>
			<key>factoryFunction</key>
			<string>TandemEntry</string>
			<key>viewFactoryFunction</key>
			<string>TandemViewEntry</string>
		</dict>
	</array>
</dict>
</plist>
EOF

cat >"$vst/Info.plist" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0">
<dict>
	<key>CFBundleExecutable</key>
	<string>$(xml "$plugin_exe")</string>
	<key>CFBundleIdentifier</key>
	<string>org.volantor.wrapped.$(xml "$ident").vst</string>
	<key>CFBundleName</key>
	<string>$(xml "$name")</string>
	<key>CFBundlePackageType</key>
	<string>BNDL</string>
</dict>
</plist>
EOF

"$paramgen" --plugin "$plugin_path" "$contents/Resources/TDParameters.txt" >&2
printf '; no factory presets\n' >"$contents/Resources/TDFactoryPresets.txt"

echo "$bundle"
