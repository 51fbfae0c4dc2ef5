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
