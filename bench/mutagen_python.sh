# Sourced by the benchmarks that tag MP3s with mutagen: python names a Python that has it
# (Debian's, where another comes first in PATH); without one the benchmark ends.
python=
for candidate in python3 /usr/bin/python3; do
  if "$candidate" -c 'import mutagen' 2>/dev/null; then python=$candidate; break; fi
done
[ -n "$python" ] || { echo "a Python with mutagen is needed" >&2; exit 2; }
