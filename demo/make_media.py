#!/usr/bin/env python3
"""Makes the demo's programmes with ffmpeg: one short Flash video and one
audio programme, copied under every programme id of the demo catalogs with
the Flash animation ANIMATION_SWF.

  make_media.py CATALOG_DIR MEDIA_DIR PROGRAM_DIR ANIMATION_SWF [TOOL CONTENT_DIR]

MEDIA_DIR receives ID.EXT for every programme; with TOOL and CONTENT_DIR,
`kavimo-tool publish` lays them out as the content server serves them;
the programmes of each channel's first folder are also put in the program
folder's cache (Caches/CHANNEL/ID.EXT), so they play without a server."""
import filecmp
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

EXT = {"1": ".swf", "2": ".mp3", "4": ".flv"}


def ffmpeg(*args):
    subprocess.run(["ffmpeg", "-v", "error", "-y", *args], check=True)


def main():
    catalogs, media, program = sys.argv[1:4]
    animation = sys.argv[4] if len(sys.argv) > 4 else None
    tool, content = (sys.argv[5], sys.argv[6]) if len(sys.argv) > 6 else (None, None)
    os.makedirs(media, exist_ok=True)
    video = os.path.join(media, "_video.flv")
    audio = os.path.join(media, "_audio.mp3")
    if not os.path.exists(video):
        ffmpeg("-f", "lavfi", "-i", "testsrc2=size=480x360:rate=25:duration=20",
               "-f", "lavfi", "-i", "sine=frequency=440:duration=20",
               "-c:v", "flv1", "-q:v", "4", "-c:a", "libmp3lame", "-ar", "44100", video)
    if not os.path.exists(audio):
        ffmpeg("-f", "lavfi", "-i", "sine=frequency=523:duration=20", "-c:a", "libmp3lame", audio)
    sources = {"2": audio, "4": video}
    if animation and os.path.exists(animation):
        sources["1"] = animation

    for name in sorted(os.listdir(catalogs)):
        if not name.endswith(".xml"):
            continue
        channel = name[:-4]
        first_folder = None
        for entry in ET.parse(os.path.join(catalogs, name)).getroot():
            kind, ident, parent = entry.findtext("type"), entry.findtext("id"), entry.findtext("pid")
            if kind == "0" and first_folder is None:
                first_folder = ident
            if kind not in sources:
                continue
            target = os.path.join(media, ident + EXT[kind])
            # A programme made from an older source is made again.
            if not os.path.exists(target) or not filecmp.cmp(sources[kind], target, shallow=False):
                shutil.copyfile(sources[kind], target)
            if parent == first_folder:
                cache = os.path.join(program, "Caches", channel)
                os.makedirs(cache, exist_ok=True)
                shutil.copyfile(target, os.path.join(cache, ident + EXT[kind]))
        if tool:
            subprocess.run([tool, "publish", os.path.join(catalogs, name), media, content],
                           stdout=subprocess.DEVNULL, check=False)


if __name__ == "__main__":
    main()
