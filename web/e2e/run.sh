#!/bin/sh
# Builds the pages and drives them in chromium; fails when either step fails.
set -eu
cd "$(dirname "$0")/.."
npx vite build
node --test --test-concurrency=1 e2e/
