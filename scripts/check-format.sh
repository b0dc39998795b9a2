#!/usr/bin/env bash
# Fails when a source file of the project differs from what the committed .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
    echo "clang-format is not installed" >&2
    exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find analysis library ui plugin app tests bench -name '*.cpp' -o -name '*.h')
if ! "$format" --dry-run --Werror "${files[@]}" 2>/tmp/zizivedi-format.$$; then
    grep -E '^[^ ].*: (error|warning):' /tmp/zizivedi-format.$$ | cut -d: -f1 | sort -u | sed 's/^/    /' >&2
    rm -f /tmp/zizivedi-format.$$
    echo "These files are not formatted as .clang-format says: run $format -i on them." >&2
    exit 1
fi
rm -f /tmp/zizivedi-format.$$
echo "Formatting matches .clang-format (${#files[@]} files)"
