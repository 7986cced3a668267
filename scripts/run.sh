#!/usr/bin/env bash
# Installs what is missing, builds kavrel and opens the viewer on the sample
# database in sample/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
cd sample
exec ../build/main_window/kavrel
