#!/bin/sh
# Builds the pages and drives them in chromium; fails when either step fails.
# One browser at a time: on a two-core machine parallel browsers starve each other.
set -eu
cd "$(dirname "$0")/.."
npx vite build
node --test --test-concurrency=1 e2e/
