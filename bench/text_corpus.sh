# Sourced by the peers_*.sh scripts of the text tools: make_text_corpus DIR fills DIR with 100
# text files of 2 MB (LF line breaks): words, tags and runs of blanks and tabs, the same every
# time.
make_text_corpus() {
  python3 - "$1" <<'PY'
import os, random, sys
root = sys.argv[1]
os.makedirs(root)
rng = random.Random(7)
words = ["alpha", "beta", "gamma", "delta", "<p>", "</p>", "text", "with", "spaces",
         "and", "more", "words", "here", "<b>bold</b>", "line"]
seps = [" ", " ", " ", " ", "  ", "   ", " ", "\t"]
for n in range(100):
    parts, size = [], 0
    while size < 2 << 20:
        line = "".join(rng.choice(words) + rng.choice(seps) for _ in range(12)) + "\n"
        parts.append(line)
        size += len(line)
    with open(os.path.join(root, f"f{n:03}.txt"), "w") as f:
        f.write("".join(parts))
PY
}

# make_large_text FILE [MB] [SPACED]: one text of MB megabytes (default 200, LF line breaks) of
# words between single blanks, where about SPACED lines (default 3000), scattered over it, hold
# double blanks; the same every time.
make_large_text() {
  python3 - "$1" "${2:-200}" "${3:-3000}" <<'PY'
import random, sys
path, megabytes, spaced = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(11)
words = ["alpha", "beta", "gamma", "delta", "<p>", "</p>", "text", "with", "spaces",
         "and", "more", "words", "here", "<b>bold</b>", "line"]
want = megabytes << 20
chance = spaced / (want / 72)  # lines are about 72 bytes long
with open(path, "w") as f:
    size = 0
    while size < want:
        parts = []
        for _ in range(4096):
            line = " ".join(rng.choice(words) for _ in range(12))
            if rng.random() < chance:
                line = line.replace(" ", "  ", 2)
            parts.append(line + "\n")
        chunk = "".join(parts)
        f.write(chunk)
        size += len(chunk)
PY
}
