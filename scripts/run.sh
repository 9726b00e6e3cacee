#!/usr/bin/env bash
# Builds the three executables alone and opens the bundled sample archive.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh --program
exec build/bin/zepra sample/SAMPLE.LZH
