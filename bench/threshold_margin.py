#!/usr/bin/python3
# How far above a file's noise floor should the automatic silence threshold sit?
#
# Run:   python3 bench/threshold_margin.py        (Python 3 + numpy, ffmpeg on PATH)
# Needs: apt-get install -y --no-install-recommends alsa-utils espeak-ng python3-numpy
#        (asterisk-core-sounds-en-wav adds recorded prompts when installed; skipped otherwise)
#
# Speech from the system (alsa-utils voice files, asterisk prompts, espeak-ng sentences) is padded
# with pauses, mixed over several noise floors, and trimmed in numpy the way Velmora does it: the
# fixed -40 dB default against the automatic threshold (floor + margin) for several margins. For
# each, it prints how much of the true silence is cut and how much speech is cut along with it.
# Everything is seeded, so two runs print the same figures. Temporary files live in a temporary
# folder that is removed at the end.
import glob, os, shutil, subprocess, tempfile
import numpy as np

RATE = 44100
WINDOW = round(RATE * 0.02)           # 20 ms level window, in frames
MIN_RUN = round(RATE * 0.01)          # quiet runs at least 10 ms long are cut
SPEECH_RANGE_DB = 45                  # ground truth: speech lies within 45 dB of the clean peak level
RULES = [("fixed -40", None), ("auto +3", 3), ("auto +5", 5), ("auto +8", 8),
         ("auto +11", 11), ("auto +14", 14)]
FLOORS = [(kind, db) for kind in ("pink", "brown", "hum") for db in (-60, -50, -40)]
FLOORS += [("digital", None), ("dither", -85)]
SENTENCES = [  # varied voices and speeds, so the synthetic speech is not all alike
    (["-v", "en", "-s", "140"], "The quick brown fox jumps over the lazy dog, then rests a while."),
    (["-v", "en-us", "-s", "180"], "Please remember to save your work before you close the window."),
    (["-v", "fr", "-s", "160"], "Bonjour, ceci est un court essai de la voix de synthese."),
    (["-v", "en-us+f3", "-s", "120"], "Seven silent sheep slept softly, while the farmer whispered."),
]
ASTERISK = ["hello-world", "demo-congrats", "tt-weasels", "conf-onlyperson", "vm-intro",
            "auth-thankyou"]


def decode(path):
    """Any audio file -> mono 44.1 kHz float64, through the system ffmpeg."""
    out = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-ac", "1", "-ar", str(RATE),
                          "-f", "f32le", "-"], check=True, capture_output=True).stdout
    return np.frombuffer(out, dtype="<f4").astype(np.float64)


def sources(tmp):
    # Noise.wav is a noise burst, not speech, so it has no silence to find and is left out.
    paths = sorted(p for p in glob.glob("/usr/share/sounds/alsa/*.wav")
                   if os.path.basename(p) != "Noise.wav")
    for name in ASTERISK:
        hits = sorted(glob.glob(f"/usr/share/asterisk/sounds/*/{name}.wav"))
        paths += hits[:1]
    for i, (args, text) in enumerate(SENTENCES):
        out = os.path.join(tmp, f"espeak{i}.wav")
        subprocess.run(["espeak-ng", *args, "-w", out, text], check=True)
        paths.append(out)
    return paths


def padded(x):
    """Peak at -3 dBFS; 0.7 s of zeros at each end and a 0.8 s pause between two copies."""
    x = x * (10 ** (-3 / 20) / np.max(np.abs(x)))
    gap = lambda s: np.zeros(round(RATE * s))
    return np.concatenate([gap(0.7), x, gap(0.8), x, gap(0.7)])


def trailing_levels(x):
    """Mean |x| over (f - window, f] for every frame f >= window (all inside the file)."""
    c = np.concatenate([[0.0], np.cumsum(np.abs(x))])
    return (c[WINDOW + 1:] - c[1:-WINDOW]) / WINDOW


def centred_levels(x):
    """Mean |x| over [f - window/2, f + window/2), zeros outside the file."""
    half = WINDOW // 2
    c = np.concatenate([[0.0], np.cumsum(np.abs(np.pad(x, (half, WINDOW - half))))])
    return (c[WINDOW:WINDOW + len(x)] - c[:len(x)]) / WINDOW


def floor_db(x):
    """The level a tenth of the windows lie at or below (the lower order statistic, like Velmora)."""
    levels = trailing_levels(x)
    if len(levels) == 0:
        return -200.0
    k = (len(levels) + 9) // 10 - 1
    low = np.partition(levels, k)[k]
    return -200.0 if low <= 0 else 20 * np.log10(low)


def cut_mask(levels, threshold_db):
    """Frames inside runs of quiet frames lasting at least MIN_RUN: what trimming removes."""
    quiet = levels <= 10 ** (threshold_db / 20)
    edges = np.diff(np.concatenate([[0], quiet.astype(np.int8), [0]]))
    starts, ends = np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)
    keep = ends - starts >= MIN_RUN
    marks = np.zeros(len(levels) + 1, dtype=np.int64)
    np.add.at(marks, starts[keep], 1)
    np.add.at(marks, ends[keep], -1)
    return np.cumsum(marks[:-1]) > 0


def noises(n, rng):
    """Unit-RMS noise of each kind, the length of the file."""
    bins = np.fft.rfft(rng.standard_normal(n))
    f = np.fft.rfftfreq(n, 1 / RATE)
    bins[1:] /= np.sqrt(f[1:])    # power falling as 1/f: pink
    bins[0] = 0
    pink = np.fft.irfft(bins, n)
    # Brown: a random walk, with its slow drift taken off by a 50 ms moving mean, as a
    # recording's DC-blocking input would; otherwise a few seconds of walk wander off to ±1.
    walk = np.cumsum(rng.standard_normal(n))
    c = np.concatenate([[0.0], np.cumsum(np.pad(walk, (1102, 1103), mode="edge"))])
    brown = walk - (c[2205:2205 + n] - c[:n]) / 2205
    t = np.arange(n) / RATE
    phase = rng.uniform(0, 2 * np.pi)
    hum = np.sin(2 * np.pi * 50 * t + phase) + 0.5 * np.sin(2 * np.pi * 150 * t + 3 * phase)
    white = rng.standard_normal(n)
    rms = lambda v: v / np.sqrt(np.mean(v ** 2))
    return {"pink": rms(pink), "brown": rms(brown), "hum": rms(hum), "dither": rms(white)}


def main():
    tmp = tempfile.mkdtemp(prefix="velmora-margin-")
    results = []    # (file, floor label, rule, silence removed %, speech lost %, speech lost ms)
    try:
        paths = sources(tmp)
        for index, path in enumerate(paths):
            clean = padded(decode(path))
            truth_levels = centred_levels(clean)
            speech = truth_levels > np.max(truth_levels) * 10 ** (-SPEECH_RANGE_DB / 20)
            rng = np.random.default_rng(20240 + index)
            kinds = noises(len(clean), rng)
            for kind, db in FLOORS:
                label = kind if db is None else f"{kind} {db}"
                x = clean if db is None else clean + kinds[kind] * 10 ** (db / 20)
                floor, levels = floor_db(x), centred_levels(x)
                for rule, margin in RULES:
                    thr = -40.0 if margin is None else float(np.clip(floor + margin, -90, -30))
                    cut = cut_mask(levels, thr)
                    removed = 100 * np.sum(cut & ~speech) / max(1, np.sum(~speech))
                    lost = np.sum(cut & speech)
                    results.append((index, label, rule, removed, 100 * lost / np.sum(speech),
                                    1000 * lost / RATE))
    finally:
        shutil.rmtree(tmp)
    report(paths, results)


def report(paths, results):
    names = [os.path.basename(p) for p in paths]
    print(f"{len(names)} speech files x {len(FLOORS)} floors = {len(names) * len(FLOORS)} "
          f"mixes; window {WINDOW} frames, cut runs >= {MIN_RUN} frames, speech within "
          f"{SPEECH_RANGE_DB} dB of the clean peak level")
    print("files: " + ", ".join(names))
    pick = lambda rule, label=None: np.array(
        [r[3:] for r in results if r[2] == rule and (label is None or r[1] == label)])
    print("\nAll mixes                  speech lost %       speech lost ms     silence removed %")
    print(f"{'rule':<12}{'median':>10}{'p90':>8}{'worst':>8}{'median':>10}{'worst':>9}"
          f"{'median':>10}{'p10':>8}{'worst':>8}")
    for rule, _ in RULES:
        a = pick(rule)
        print(f"{rule:<12}{np.median(a[:, 1]):>10.2f}{np.percentile(a[:, 1], 90):>8.2f}"
              f"{a[:, 1].max():>8.2f}{np.median(a[:, 2]):>10.0f}{a[:, 2].max():>9.0f}"
              f"{np.median(a[:, 0]):>10.1f}{np.percentile(a[:, 0], 10):>8.1f}{a[:, 0].min():>8.1f}")
    shown = ["fixed -40", "auto +5", "auto +8", "auto +11"]
    print("\nPer floor: median silence removed % / median speech lost % (worst speech lost ms)")
    print(f"{'floor':<12}" + "".join(f"{r:>22}" for r in shown))
    for kind, db in FLOORS:
        label = kind if db is None else f"{kind} {db}"
        cells = []
        for rule in shown:
            a = pick(rule, label)
            cells.append(f"{np.median(a[:, 0]):.1f} / {np.median(a[:, 1]):.2f} "
                         f"({a[:, 2].max():.0f})")
        print(f"{label:<12}" + "".join(f"{c:>22}" for c in cells))
    print("\nMixes removing less than 10% of their silence (the floor sits above the threshold):")
    for rule in ["fixed -40", "auto +8"]:
        a = pick(rule)
        print(f"  {rule:<10} {np.sum(a[:, 0] < 10)} of {len(a)}")


if __name__ == "__main__":
    main()
