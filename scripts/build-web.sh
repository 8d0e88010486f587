#!/usr/bin/env bash
# Builds the web interface into web/dist, unless nothing it reads changed since the last build.
# A file that the build writes again with the same contents keeps its old time, so the native
# build that embeds web/dist sees nothing new and relinks nothing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
web="$root/web"
dist="$web/dist"
# Beside the npm modules: a new install (a changed lock file) is a new input anyway.
stamp="$web/node_modules/.dist-inputs"

# One line per input: every file under web/ that git keeps (so not node_modules, dist or test
# output), the .env files that the build reads, config/app.json (the version), and the build
# settings of the environment.
list_inputs() {
  cd "$root"
  {
    if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
      git ls-files -z --cached --others --exclude-standard -- web config/app.json
    else
      find web config/app.json \( -path web/node_modules -o -path web/dist \) -prune -o -type f -print0
    fi
    find web -maxdepth 1 -type f -name '.env*' -print0
  } | LC_ALL=C sort -zu | {
    # A file deleted but still in git's index is left out, which changes the digest too.
    xargs -0r sha256sum 2>/dev/null || true
  }
  env | LC_ALL=C sort | grep -E '^(VITE_[A-Za-z0-9_]*|NODE_ENV)=' || true
}

digest="$(list_inputs | sha256sum | cut -d' ' -f1)"
if [ -f "$dist/index.html" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$digest" ]; then
  echo "[web] web/dist is up to date"
  exit 0
fi

times="$(mktemp)"
trap 'rm -f "$times"' EXIT
# Removed first: a build that fails or is stopped must not leave dist looking current.
rm -f "$stamp"

python3 "$root/scripts/dist-times.py" record "$dist" "$times"
(cd "$web" && npm run --silent build)
python3 "$root/scripts/dist-times.py" restore "$dist" "$times"

echo "$digest" >"$stamp"
