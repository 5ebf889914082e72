#!/usr/bin/env bash
# tables.sh OBJDUMP FILE: reads FILE's export and import tables. A module (.x32) must export
# exactly the five entry points by their plain names (no stdcall decoration such as
# _DllCanUnloadNow@0); every file may import only DLLs that Windows itself provides, so that
# nothing has to be shipped beside it (the C++ runtime and winpthreads are linked in).
set -euo pipefail
objdump=$1 file=$2
tables=$("$objdump" -p "$file")
status=0

mapfile -t imports < <(sed -n 's/^\tDLL Name: //p' <<<"$tables" | tr 'A-Z' 'a-z' | sort -u)
declare -A system=()
for dll in kernel32 user32 gdi32 winmm msacm32 version advapi32 msvcrt shell32 ole32 oleaut32 \
  windowscodecs shlwapi comdlg32; do
  system[$dll.dll]=1
done
((${#imports[@]})) || { echo "$file: no import table found" >&2; status=1; }
for dll in "${imports[@]}"; do
  if [[ -z ${system[$dll]:-} ]]; then
    echo "$file imports $dll, which is not a Windows system DLL" >&2
    status=1
  fi
done

if [[ $file == *.x32 ]]; then
  exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' <<<"$tables" | sort)
  expected=$(printf '%s\n' DllCanUnloadNow DllGetClassForm DllGetClassInfo DllGetClassObject \
    DllGetInterface | sort)
  if [[ $exports != "$expected" ]]; then
    echo "$file exports:" >&2
    echo "$exports" >&2
    echo "expected exactly:" >&2
    echo "$expected" >&2
    status=1
  fi
fi
((status == 0)) && echo "$file: imports ${imports[*]}"
exit $status
