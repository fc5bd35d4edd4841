#!/usr/bin/env bash
# Starts the services the tests need. Nothing yet beyond the packages of deps.sh.
set -euo pipefail
exit 0
