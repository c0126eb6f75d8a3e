#!/bin/sh
# Runs a command with its output discarded and prints its wall time in milliseconds.
set -eu
start=$(date +%s%N)
"$@" >/dev/null
end=$(date +%s%N)
echo $(((end - start) / 1000000))
