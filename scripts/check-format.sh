#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format makes
# of it with the repository's .clang-format, and names the files. The code is
# formatted with clang-format 14; another version may see differences of its
# own. To reformat: clang-format -i FILE...
set -euo pipefail
usage="usage: scripts/check-format.sh
  Fails and names the C++ files that differ from what clang-format 14 makes
  of them (CLANG_FORMAT names another clang-format). It takes no arguments."
case ${1:-} in
  "") ;;
  -h|--help) echo "$usage"; exit 0 ;;
  *) echo "check-format: unknown argument \"$1\"" >&2; echo "$usage" >&2; exit 2 ;;
esac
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
# A file deleted but not yet from the index is not checked.
present=()
for f in "${files[@]}"; do [ -f "$f" ] && present+=("$f"); done
files=("${present[@]}")
bad=()
total=${#files[@]}
echo "check-format: checking $total files with $format ..."
# A hundred files to one clang-format: starting it costs more than a file.
for ((i = 0; i < total; i += 100)); do
  batch=("${files[@]:i:100}")
  report=$("$format" --style=file --dry-run --Werror "${batch[@]}" 2>&1) || {
    mapfile -t differ < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
      <<<"$report" | sort -u)
    if [ ${#differ[@]} -eq 0 ]; then
      echo "$report" >&2
      exit 1
    fi
    bad+=("${differ[@]}")
  }
  # A line now and then, so that a long check shows it is under way.
  if [ $((i + 100)) -lt "$total" ]; then echo "check-format: $((i + 100)) of $total"; fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: these files differ from $format's output:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files formatted"
