#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format makes
# of it with the repository's .clang-format, and names the files. The code is
# formatted with clang-format 14; another version may see differences of its
# own. To reformat: clang-format -i FILE...
set -euo pipefail
cd "$(dirname "$0")/.."
format=${CLANG_FORMAT:-}
if [ -z "$format" ]; then
  for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null; then format=$candidate; break; fi
  done
fi
if [ -z "$format" ]; then
  echo "check-format: clang-format is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
version=$("$format" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$version" != 14 ]; then
  echo "check-format: note: $format is version $version, the code is formatted with 14" >&2
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
bad=()
total=${#files[@]}
echo "check-format: checking $total files with $format ..."
checked=0
for f in "${files[@]}"; do
  checked=$((checked + 1))
  [ -f "$f" ] || continue
  if ! "$format" --style=file "$f" | cmp -s - "$f"; then bad+=("$f"); fi
  # A line now and then, so that a long check shows it is under way.
  if [ $((checked % 100)) = 0 ]; then echo "check-format: $checked of $total"; fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: these files differ from $format's output:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
