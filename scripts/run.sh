#!/usr/bin/env bash
# Builds ZEPRA and opens the bundled sample archive.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
exec build/bin/zepra sample/SAMPLE.LZH
