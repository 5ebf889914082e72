# Helpers the benchmark scripts share; sourced, not run (bench/run runs only *.sh).
# Needs $dir, the script's data folder.

# measure OUTPUT COMMAND...: sets Seconds (best of three) and PeakKb (largest of the three), and
# Size to OUTPUT's size. OUTPUT (or "-" for none) is removed before each run and after the last.
measure() {
  local output=$1 run start end kb
  shift
  Seconds=""
  PeakKb=0
  for run in 1 2 3; do
    [[ $output == - ]] || rm -f "$output"
    sync
    start=$(date +%s%N)
    /usr/bin/time -f %M -o "$dir/time.txt" "$@" >/dev/null
    end=$(date +%s%N)
    kb=$(tail -n 1 "$dir/time.txt")
    ((kb > PeakKb)) && PeakKb=$kb
    Seconds=$(python3 -c "import sys; a=$(( end - start ))/1e9; b=float(sys.argv[1] or 'inf'); print(min(a, b))" "$Seconds")
  done
  [[ $output == - ]] || Size=$(stat -c %s "$output")
  [[ $output == - ]] || rm -f "$output"
}

# ratio A B: A / B with two decimals.
ratio() { python3 -c "import sys; print(f'{float(sys.argv[1]) / float(sys.argv[2]):.2f}')" "$1" "$2"; }
