#!/usr/bin/env python3
"""Lays out the demo site: the fixed pages of demo/site/pages, a home page
per edition with programme links to programmes of the demo catalogs, and
the audio page of each channel.

  make_site.py CATALOG_DIR TOOL OUT_DIR

TOOL is kavimo-tool, which enciphers the programme ids of the links. The
links are made from the catalogs, so every one of them names a programme
the client knows."""
import html
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))

# channel: (button caption, colour, big sign of its cards, a line for the children)
CHANNELS = {
    "21": ("学拼音", "#ff8a3d", "a", "跟着小喇叭，一起读 a o e！"),
    "22": ("听儿歌", "#f25f8a", "♪", "拍拍小手，唱唱儿歌。"),
    "23": ("识汉字", "#3fa34d", "字", "日月山水，一个一个认。"),
    "24": ("学数学", "#3d8bfd", "1", "一二三四五，数学真有趣。"),
    "25": ("幼儿英语", "#9b5de5", "A", "Hello！我们来说英语。"),
}
KINDS = {"1": "动画", "2": "听一听", "4": "视频"}
FULL_EDITION = "0"


def catalog(path):
    """(folders in order, programmes by folder id) of one catalog file."""
    folders, programmes = [], {}
    for entry in ET.parse(path).getroot():
        kind, ident = entry.findtext("type") or "", entry.findtext("id") or ""
        parent, name = entry.findtext("pid") or "", entry.findtext("name") or ""
        if kind == "0":
            folders.append((ident, name))
        elif kind in KINDS and ident:
            programmes.setdefault(parent, []).append((ident, name, kind, parent))
    return folders, programmes


def pick(folders, programmes, count):
    """Up to count programmes of a channel, taken in turn from its folders
    so a page shows a little of each, and no name twice."""
    queues = [list(programmes.get(ident, [])) for ident, _ in folders]
    chosen, names = [], set()
    while len(chosen) < count and any(queues):
        for queue in queues:
            while queue:
                item = queue.pop(0)
                if item[1] not in names:
                    names.add(item[1])
                    chosen.append(item)
                    break
            if len(chosen) == count:
                break
    return chosen


def link_field(text):
    """A name as a link field: blanks written %20, and quoted when it holds
    the field separator or a quote."""
    text = text.replace(" ", "%20")
    if "_" in text or '"' in text:
        text = '"' + text.replace('"', '""') + '"'
    return text


class Links:
    def __init__(self, tool):
        self.tool, self.ciphers = tool, {}

    def encipher(self, ident):
        if ident not in self.ciphers:
            out = subprocess.run([self.tool, "encipher", ident], capture_output=True, text=True,
                                 check=True).stdout.strip()
            self.ciphers[ident] = out
        return self.ciphers[ident]

    def href(self, item):
        ident, name, kind, parent = item
        return "/play/TJID_{}_{}_{}_{}".format(self.encipher(ident), link_field(name), kind, parent)


def card(links, channel, item):
    caption, colour, sign, _ = CHANNELS.get(channel, ("节目", "#ff8a3d", "★", ""))
    name = item[1]
    # A short latin word as it stands (a, b, ABC), otherwise the first sign.
    words = name.split()
    big = words[0] if words and words[0].isascii() and len(words[0]) <= 3 else name[:1] or sign
    # The card reads as what it does: "看小星星", "听找朋友".
    label = ("听" if item[2] == "2" else "看") + name
    return ('<a class="card" style="--c:{c}" href="{h}" title="{n}" aria-label="{a}">'
            '<span class="big">{b}</span><span class="name">{n}</span>'
            '<span class="kind k{k}">{kind}</span></a>').format(
        c=colour, h=html.escape(links.href(item)), n=html.escape(name), b=html.escape(big),
        a=html.escape(label), k=item[2], kind=KINDS[item[2]])


def section(links, channel, items, title=None):
    caption, colour, _, line = CHANNELS.get(channel, ("节目", "#ff8a3d", "★", ""))
    cards = "\n".join(card(links, channel, item) for item in items)
    return ('<section class="channel" style="--c:{c}">\n<h2><span class="dot"></span>{t}'
            '<small>{l}</small></h2>\n<div class="cards">\n{cards}\n</div>\n</section>').format(
        c=colour, t=html.escape(title or caption), l=html.escape(line), cards=cards)


def page(title, body, extra_head=""):
    return ('<!DOCTYPE html>\n<html lang="zh-CN">\n<head>\n<meta charset="utf-8">\n'
            '<title>{t}</title>\n<link rel="stylesheet" href="/css/site.css">\n{x}</head>\n'
            '<body>\n{b}\n</body>\n</html>\n').format(t=html.escape(title), b=body, x=extra_head)


BANNER = ('<header class="banner"><div class="sun"></div><div class="cloud c1"></div>'
          '<div class="cloud c2"></div><h1>{h}</h1><p id="hello">{p}</p></header>')
GREETING = ('<script>(function(){var h=new Date().getHours();var t=h<11?"早上好":h<14?"中午好":'
            'h<18?"下午好":"晚上好";document.getElementById("hello").textContent='
            't+"，小朋友！点一点下面的卡片，节目就开始啦。";})();</script>')


def home_page(links, edition, catalogs):
    if edition == FULL_EDITION:
        sections = [section(links, ch, pick(*catalogs[ch], 4)) for ch in sorted(catalogs)]
        head = BANNER.format(h="卡维莫 · 快乐学习乐园", p="小朋友好！点一点下面的卡片，节目就开始啦。")
    else:
        folders, programmes = catalogs[edition]
        sections = []
        for ident, name in folders:
            items = pick([(ident, name)], programmes, 6)
            if items:
                sections.append(section(links, edition, items, name.split("·")[-1]))
        head = BANNER.format(h="卡维莫{}乐园".format(CHANNELS.get(edition, ("",))[0]),
                             p=CHANNELS.get(edition, ("", "", "", "小朋友好！"))[3])
    tip = ('<footer class="tip">每天看一会儿就休息一下，眨眨眼睛，看看窗外的绿树。'
           '<a href="/hao/index.html">给爸爸妈妈的育儿知识 →</a></footer>')
    return page("首页", head + "\n<main class=\"{}\">\n".format(
        "grid" if edition == FULL_EDITION else "") + "\n".join(sections) + "\n</main>\n" + tip + GREETING)


AUDIO = """<div class="listen" style="--c:{c}">
<div class="notes"><span>♪</span><span>♫</span><span>♪</span><span>♫</span></div>
<div class="sign">{s}</div>
<h1>{t}</h1>
<p>{l}</p>
<p class="small">音量不要太大哦，跟着节目一起唱一唱、说一说。</p>
<div class="bars">{bars}</div>
</div>"""


def audio_page(channel):
    caption, colour, sign, line = CHANNELS.get(channel, ("好听的节目", "#f25f8a", "♪", "小耳朵，认真听。"))
    bars = "".join('<i style="animation-delay:{:.1f}s"></i>'.format(i * 0.15) for i in range(12))
    return page("正在听" + caption, AUDIO.format(c=colour, s=html.escape(sign),
                                                t="正在听 · " + caption, l=html.escape(line),
                                                bars=bars), '<meta name="viewport" content="width=device-width">\n')


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    catalog_dir, tool, out = sys.argv[1:4]
    catalogs = {}
    for name in sorted(os.listdir(catalog_dir)):
        if name.endswith(".xml") and name[:-4] in CHANNELS:
            catalogs[name[:-4]] = catalog(os.path.join(catalog_dir, name))
    shutil.copytree(os.path.join(HERE, "pages"), out, dirs_exist_ok=True)
    links = Links(tool)
    for edition in [FULL_EDITION, *catalogs]:
        write(os.path.join(out, "zhuanti", "HTML", edition, "1.html"),
              home_page(links, edition, catalogs))
    for channel in CHANNELS:
        write(os.path.join(out, "Mp3PageHtml", "Mp3PageHtml_{}.html".format(channel)),
              audio_page(channel))
    # For audio that starts before a channel is chosen; the server answers
    # every channel number without a page of its own with it.
    write(os.path.join(out, "Mp3PageHtml", "Mp3PageHtml.html"), audio_page(""))


if __name__ == "__main__":
    main()
