#!/usr/bin/env python3
"""Makes the demo's programmes, each its own, from the demo catalogs:

- Flash videos (FLV, Sorenson H.263 with MP3 sound): moving colours and
  floating shapes from ffmpeg's own sources, the programme's caption drawn
  large with the Chinese font, and a song or the caption spoken;
- audio programmes (MP3): a song, or the caption spoken by espeak-ng's
  Mandarin (or English) voice over a soft tune;
- Flash animations: our demo animation with the programme's title, card,
  colours and song (kavimo-swf-demo).

  make_media.py CATALOG_DIR MEDIA_DIR PROGRAM_DIR SWF_DEMO [TOOL CONTENT_DIR]

MEDIA_DIR receives ID.EXT for every programme; a programme is made again
only when what it is made from changed. The programmes of each channel's
first folder are copied to the program folder's cache (Caches/CHANNEL/ID.EXT)
and those of its last folder to the download folder (DL/NAME.EXT), so they
play without a server; with TOOL and CONTENT_DIR, `kavimo-tool publish`
lays all of them out as the content server serves them, each with its
torrent metadata for the download base address of the program folder's
platform.ini."""
import array
import concurrent.futures
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import wave
import xml.etree.ElementTree as ET

EXT = {"1": ".swf", "2": ".mp3", "4": ".flv"}
FONT = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"
RATE = 22050  # the songs' and the voices' rate
VIDEO_SECONDS = 20
SIZE = "480x360"

CHANNEL_TITLES = {"21": "学拼音", "22": "听儿歌", "23": "识汉字", "24": "学数学", "25": "幼儿英语"}

# The songs kavimo-swf-demo sings, by number: Twinkle twinkle, Frère
# Jacques, Ode to joy, Mary's lamb, London bridge, Old MacDonald, Jingle
# bells, Hot cross buns.
SONGS = {"小星星": 0, "数星星": 0, "字母歌": 0, "两只老虎": 1, "欢乐颂": 2, "玛丽有只小羊羔": 3,
         "伦敦桥": 4, "王老先生有块地": 5, "拔萝卜": 5, "铃儿响叮当": 6, "新年到": 6,
         "热十字包": 7, "摇啊摇": 3, "生日快乐": 2}

# What the voice says where the caption alone would not do: pinyin with its
# tones, sums and counting in words, the English words in English.
SPOKEN = {
    "a o e": "a1, o1, e1", "i u ü": "i1, u1, v1", "ā á ǎ à": "a1, a2, a3, a4",
    "ō ó ǒ ò": "o1, o2, o3, o4", "单韵母歌": "a1, o1, e1, i1, u1, v1",
    "b p m f": "bo1, po1, mo1, fo1", "d t n l": "de1, te1, ne1, le1", "g k h": "ge1, ke1, he1",
    "j q x": "ji1, qi1, xi1", "zh ch sh r": "zhi1, chi1, shi1, ri4", "z c s": "zi1, ci1, si1",
    "ai ei ui": "ai1, ei1, ui1", "ao ou iu": "ao1, ou1, iu1", "ie üe er": "ie1, ve1, er2",
    "an en in": "an1, en1, in1", "zhi chi shi": "zhi1, chi1, shi1", "yi wu yu": "yi1, wu1, yu2",
    "ye yue yuan": "ye1, yue1, yuan2",
    "1到10": "一，二，三，四，五，六，七，八，九，十", "数一数": "一，二，三，四，五",
    "数字儿歌": "一二三四五，上山打老虎", "0和10": "零，十", "1+1=2": "一加一等于二",
    "2+3=5": "二加三等于五", "5-2=3": "五减二等于三", "凑十法": "九加一等于十，八加二等于十",
    "ABC": "A, B, C", "DEF": "D, E, F", "XYZ": "X, Y, Z",
    "字母歌": "A, B, C, D, E, F, G",
}
PINYIN_CHANNEL = "21"
ENGLISH_CHANNEL = "25"
SONG_CHANNEL = "22"

# Colours of the videos' scenes: background, shapes.
SCENE_COLOURS = [("0xff8a65", "0x4fc3f7", "0xaed581"), ("0x9575cd", "0xffd54f", "0x4dd0e1"),
                 ("0x4db6ac", "0xf06292", "0xfff176"), ("0x64b5f6", "0xffb74d", "0xba68c8")]
INKS = ["0xe53935", "0x1e88e5", "0x43a047", "0xfb8c00", "0x8e24aa"]


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL)


def ffmpeg(*args):
    run("ffmpeg", "-v", "error", "-nostdin", "-y", *args)


def read_wav(path):
    with wave.open(path) as w:
        if w.getnchannels() != 1 or w.getsampwidth() != 2 or w.getframerate() != RATE:
            raise ValueError(f"{path}: not mono 16-bit at {RATE} Hz")
        samples = array.array("h")
        samples.frombytes(w.readframes(w.getnframes()))
    if sys.byteorder == "big":
        samples.byteswap()
    return samples


def write_wav(path, samples):
    data = array.array("h", samples)
    if sys.byteorder == "big":
        data.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(data.tobytes())


def speech(text, channel, path):
    """The voice saying text: pinyin read as pinyin, English words in English
    and their Chinese after them, everything else in Mandarin."""
    if channel == ENGLISH_CHANNEL and any("\u4e00" <= c <= "\u9fff" for c in text):
        english = " ".join(w for w in text.split() if w.isascii())
        chinese = "".join(c for c in text if not c.isascii())
        first, second = path + ".en.wav", path + ".zh.wav"
        run("espeak-ng", "-v", "en", "-s", "120", "-w", first, english)
        run("espeak-ng", "-v", "cmn", "-s", "130", "-w", second, chinese)
        return read_wav(first) + array.array("h", [0] * (RATE // 3)) + read_wav(second)
    voice = "cmn-latn-pinyin" if channel == PINYIN_CHANNEL else (
        "en" if channel == ENGLISH_CHANNEL and text.isascii() else "cmn")
    run("espeak-ng", "-v", voice, "-s", "120", "-w", path, text)
    return read_wav(path)


def soundtrack(recipe, work, seconds):
    """The programme's sound as WAV: the song looped, quieter under the voice
    when the caption is spoken every few seconds."""
    song_wav = os.path.join(work, "song.wav")
    run(recipe["swfdemo"], "--song", str(recipe["tune"]), "10", song_wav)
    song = read_wav(song_wav)
    total = seconds * RATE
    out = array.array("h", (song[i % len(song)] for i in range(total)))
    if recipe["say"]:
        voice = speech(recipe["say"], recipe["channel"], os.path.join(work, "voice.wav"))
        mixed = [int(v * 0.35) for v in out]
        every = max(len(voice) + RATE, 5 * RATE)
        for start in range(RATE, total - len(voice), every):
            for i, v in enumerate(voice):
                mixed[start + i] += v
        out = array.array("h", (max(-32768, min(32767, v)) for v in mixed))
    path = os.path.join(work, "sound.wav")
    write_wav(path, out)
    return path


def text_file(work, name, text):
    path = os.path.join(work, name)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return path


def make_video(recipe, target, work):
    sound = soundtrack(recipe, work, VIDEO_SECONDS)
    index = recipe["index"]
    back, shape1, shape2 = SCENE_COLOURS[index % len(SCENE_COLOURS)]
    d = VIDEO_SECONDS
    scene = index % 3
    if scene == 0:
        source = f"gradients=s={SIZE}:r=25:d={d}:c0={back}:c1={shape1}:c2={shape2}:n=3:speed=0.03"
    elif scene == 1:
        source = (f"life=s={SIZE}:r=25:mold=8:ratio=0.12:life_color={shape1}:"
                  f"death_color={back}:mold_color={shape2}")
    else:
        source = f"color=c={back}:s={SIZE}:r=25:d={d}"
    font = f"fontfile={FONT}"
    caption = text_file(work, "caption.txt", recipe["name"])
    header = text_file(work, "header.txt", CHANNEL_TITLES.get(recipe["channel"], ""))
    ink = INKS[index % len(INKS)]
    filters = []
    # Stars and balls drifting across the picture.
    for k, (glyph, colour) in enumerate((("★", "0xfff176"), ("●", "0xff8a80"), ("♥", "0xf48fb1"),
                                         ("●", "0x80d8ff"), ("★", "0xffffff"))):
        path = text_file(work, f"shape{k}.txt", glyph)
        # Above and below the caption's box, clear of its text.
        speed, phase = 40 + 17 * k, 1.3 * k
        height = (20 if k % 2 == 0 else 262) + 32 * (k // 2)
        filters.append(f"drawtext={font}:textfile={path}:expansion=none:fontsize={36 + 8 * k}:fontcolor={colour}:"
                       f"x='mod({speed}*t+{90 * k},w+80)-40':"
                       f"y='{height}+25*sin(2*PI*t/3+{phase})'")
    # The caption large in the middle, bobbing gently; the channel at the top.
    ems = sum(1 if ord(c) > 0x2e80 else 0.6 for c in recipe["name"])
    size = max(40, min(150, int(400 / max(1.0, ems))))
    filters.append(f"drawtext={font}:textfile={caption}:expansion=none:fontsize={size}:"
                   f"fontcolor={ink}:"
                   f"box=1:boxcolor=white@0.8:boxborderw=18:x=(w-tw)/2:"
                   f"y=(h-th)/2+12*sin(2*PI*t/2)")
    filters.append(f"drawtext={font}:textfile={header}:expansion=none:fontsize=28:fontcolor=white:"
                   f"borderw=2:bordercolor=0x555555:x=16:y=12")
    if recipe["count"]:
        # Counting from one to ten, a number every two seconds.
        counter = text_file(work, "counter.txt", "%{eif:mod(floor(t/2),10)+1:d}")
        filters.append(f"drawtext={font}:textfile={counter}:"
                       f"fontsize=64:fontcolor=0xffeb3b:borderw=4:bordercolor=0x6d4c41:"
                       f"x=w-tw-24:y=h-th-20")
    ffmpeg("-f", "lavfi", "-i", source, "-i", sound, "-t", str(d), "-vf", ",".join(filters),
           *VIDEO_CODECS[recipe["codec"]], "-g", "50", "-c:a", "libmp3lame", "-ar", str(RATE),
           "-b:a", "64k", "-metadata", "title=" + recipe["name"], target)


def make_audio(recipe, target, work):
    seconds = VIDEO_SECONDS if recipe["channel"] == SONG_CHANNEL else 16
    sound = soundtrack(recipe, work, seconds)
    ffmpeg("-i", sound, "-c:a", "libmp3lame", "-ar", str(RATE), "-b:a", "64k",
           "-metadata", "title=" + recipe["name"], "-metadata", "album=" +
           CHANNEL_TITLES.get(recipe["channel"], ""), target)


def make_animation(recipe, target, work):
    card = recipe["card"]
    run(recipe["swfdemo"], target, "--title", recipe["name"], "--card", card,
        "--palette", str(recipe["index"] % 4), "--tune", str(recipe["tune"]))


MAKERS = {"1": make_animation, "2": make_audio, "4": make_video}

# Flash videos in both codecs Debian's FFmpeg writes into FLV: Sorenson H.263
# and H.264, in turn.
VIDEO_CODECS = {
    "flv1": ["-c:v", "flv1", "-q:v", "5"],
    "h264": ["-c:v", "libx264", "-preset", "veryfast", "-crf", "26", "-pix_fmt", "yuv420p",
             "-profile:v", "main"],
}


def recipe_for(channel, kind, ident, name, index, swfdemo):
    """Everything a programme is made from."""
    song_channel = channel == SONG_CHANNEL
    tune = SONGS.get(name, (index + int(channel)) % 8)
    if song_channel:
        say = ""
    elif channel == ENGLISH_CHANNEL:
        say = SPOKEN.get(name, name)  # the words apart: speech() reads each in its language
    else:
        say = SPOKEN.get(name, name.replace(" ", "，"))
    if song_channel:
        card = "la la la" if index % 2 else "do re mi"
    elif channel == "24" and name == "数一数":
        card = "1 2 3 4 5"
    else:
        card = name
    return {"channel": channel, "kind": kind, "id": ident, "name": name, "index": index,
            "tune": tune, "say": say, "card": card, "count": name == "1到10",
            "codec": "h264" if index % 2 else "flv1",
            "swfdemo": swfdemo}


def fingerprint(recipe, swfdemo):
    """Changes whenever the programme would come out differently."""
    with open(__file__, "rb") as f:
        script = hashlib.sha256(f.read()).hexdigest()
    stat = os.stat(swfdemo)
    return hashlib.sha256(json.dumps([recipe, script, stat.st_size, stat.st_mtime_ns],
                                     sort_keys=True, ensure_ascii=False).encode()).hexdigest()


def make(recipe, target, stamp):
    with tempfile.TemporaryDirectory(prefix="kavimo-media-") as work:
        partial = os.path.join(work, "out" + EXT[recipe["kind"]])
        MAKERS[recipe["kind"]](recipe, partial, work)
        shutil.move(partial, target)
    return target, stamp


def main():
    if len(sys.argv) not in (5, 7):
        sys.exit(__doc__)
    catalogs, media, program, swfdemo = sys.argv[1:5]
    tool, content = (sys.argv[5], sys.argv[6]) if len(sys.argv) > 6 else (None, None)
    os.makedirs(media, exist_ok=True)
    stamps_path = os.path.join(media, "made.json")
    try:
        with open(stamps_path, encoding="utf-8") as f:
            stamps = json.load(f)
    except (OSError, ValueError):
        stamps = {}

    channels = []  # (channel, catalog, [(ident, kind, name, folder position)])
    for file_name in sorted(os.listdir(catalogs)):
        if not file_name.endswith(".xml"):
            continue
        channel = file_name[:-4]
        folders, programmes = [], []
        for entry in ET.parse(os.path.join(catalogs, file_name)).getroot():
            kind, ident = entry.findtext("type"), entry.findtext("id")
            parent, name = entry.findtext("pid"), entry.findtext("name")
            if kind == "0":
                folders.append(ident)
            elif kind in EXT:
                programmes.append((ident, kind, name, parent))
        channels.append((channel, os.path.join(catalogs, file_name), folders, programmes))

    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for channel, _, _, programmes in channels:
            for index, (ident, kind, name, _) in enumerate(programmes):
                recipe = recipe_for(channel, kind, ident, name, index, swfdemo)
                target = os.path.join(media, ident + EXT[kind])
                stamp = fingerprint(recipe, swfdemo)
                if os.path.exists(target) and stamps.get(ident) == stamp:
                    continue
                jobs.append(pool.submit(make, recipe, target, stamp))
        failed = False
        for job in concurrent.futures.as_completed(jobs):
            try:
                target, stamp = job.result()
                stamps[os.path.basename(target).split(".")[0]] = stamp
            except (subprocess.CalledProcessError, OSError, ValueError) as e:
                print(f"make_media: {e}", file=sys.stderr)
                failed = True
    with open(stamps_path, "w", encoding="utf-8") as f:
        json.dump(stamps, f, indent=0, sort_keys=True)
    if failed:
        sys.exit(1)

    for channel, catalog, folders, programmes in channels:
        for ident, kind, name, parent in programmes:
            made = os.path.join(media, ident + EXT[kind])
            if folders and parent == folders[0]:
                cache = os.path.join(program, "Caches", channel)
                os.makedirs(cache, exist_ok=True)
                shutil.copyfile(made, os.path.join(cache, ident + EXT[kind]))
            elif len(folders) > 2 and parent == folders[-1]:
                downloads = os.path.join(program, "DL")
                os.makedirs(downloads, exist_ok=True)
                shutil.copyfile(made, os.path.join(downloads, name + EXT[kind]))
        if tool:
            # With the download base address, publish writes each file's
            # torrent metadata beside it: the demo's programmes are shared.
            base = download_base(program)
            subprocess.run([tool, "publish"] + (["--base", base] if base else []) + [catalog, media, content],
                           stdout=subprocess.DEVNULL, check=False)


def download_base(program):
    """The download base address of the program folder's platform.ini
    (section Info, key 3), or None."""
    try:
        with open(os.path.join(program, "Config", "platform.ini"), encoding="utf-8", errors="replace") as f:
            section = None
            for line in f:
                line = line.strip()
                if line.startswith("["):
                    section = line.lower()
                elif section == "[info]" and line.startswith("3="):
                    return line[2:].strip() or None
    except OSError:
        pass
    return None


if __name__ == "__main__":
    main()
