#!/usr/bin/env bash
# classes.sh QUILLON_EXE LINUX_QUILLON: "quillon.exe classes" under Wine lists the same classes,
# interfaces, instances, registry entries and unload answer as the Linux build, and names the
# module by a Windows path to QuillonTaper.x32.
set -euo pipefail
exe=$1 linux=$2
windows=$("$QUILLON_WINE" "$exe" classes | tr -d '\r')
expected=$("$linux" classes)
module=$(head -n 1 <<<"$windows")
if [[ ! $module =~ ^module\ [A-Za-z]:\\.*\\QuillonTaper\.x32$ ]]; then
  echo "the first line names no Windows path to the module: $module" >&2
  exit 1
fi
diff -u <(tail -n +2 <<<"$expected") <(tail -n +2 <<<"$windows")
echo "quillon.exe classes agrees with the Linux build"
