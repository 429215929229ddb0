#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes standin/catalog/catalog.json: the stand-in's fictional songs and playlists.

Run it again after editing the tables below, then run make-audio.py.
Every name here is invented; none belongs to a real artist or release.
"""
import json
import os

# (id, title, [artist names], album, duration ms, has media, has high quality)
SONGS = [
    (186001, "你好世界", ["林晓雨"], "晨光", 245000, True, True),
    (186002, "夜空里的灯", ["陈默", "苏小北"], "城市边缘", 252000, True, True),
    (186003, "Blue Harbour", ["Harbour Lights Ensemble"], "Tidewater", 198500, True, True),
    (186004, "桜の道", ["山田 花子"], "春の記憶", 301000, True, True),
    (186005, "雨のち晴れ", ["佐藤 蒼", "高橋 凛"], "天気予報", 215000, True, False),
    (186006, "Canción del Río", ["María Álvarez"], "Orillas", 187000, True, True),
    (186007, "Café au Lait", ["Élodie Moreau", "Jürgen Weiß"], "Matinée", 176000, True, True),
    (186008, "晚风", ["王一鸣", "李想", "赵小雪"], "夏日限定", 268000, True, True),
    (186009, "A Very Long Title That Keeps Going Past Where Any Reasonable Row Would End, Just To See What Happens", ["Verbose Ensemble"],
     "The Extended Collector's Edition Of An Album Whose Name Alone Fills The Whole Column Twice Over", 222000, True, True),
    (186010, "Left/Right Channel", ["Volt/Ampere"], "Circuits", 199000, True, True),
    (186011, "Back\\Slash", ["Escape\\Artist"], "Paths", 143000, True, True),
    (186012, "Time: 12:00", ["Clock: Work"], "Hours", 161000, True, True),
    (186013, "Why?", ["Question?Mark"], "Wonder?", 154000, True, False),
    (186014, "Star*Light", ["A*Star"], "Glob*", 189000, True, True),
    (186015, "..Dots Ahead", ["..Leading"], "..Album", 132000, True, True),
    (186016, "Pipe | Dream <live>", ["\"Quoted\" Band"], "Angle <Brackets>", 208000, True, True),
    (186017, "Seven Seconds", ["Short Form"], "Miniatures", 7000, True, True),
    (186018, "Three Seconds", ["Short Form"], "Miniatures", 3000, True, True),
    (186019, "The Long Night (Full Session)", ["Drone Collective"], "Endurance", 3905000, True, True),
    (186020, "Fifty-Nine Fifty-Nine", ["Edge Case"], "Boundaries", 3599999, True, True),
    (186021, "One Hour Exactly", ["Edge Case"], "Boundaries", 3600000, True, False),
    (186022, "消失的歌", ["无名氏"], "空白", 233000, False, False),
    (186023, "Lost Recording", ["Ghost Notes"], "Archive", 190000, False, False),
    (186024, "海の向こう", ["中村 海斗"], "潮騒", 274000, True, True),
    (186025, "流星夜", ["周星河", "林晓雨"], "星空", 241000, True, True),
    (186026, "光年以北", ["邓云"], "远方", 235000, True, False),
    (186027, "Mañana Será", ["Los Tres Puentes", "Ana Ruiz", "Pablo Ortega"], "Puentes", 205000, True, True),
    (186028, "Nordlys", ["Søren Ødegård"], "Vinter", 283000, True, True),
    (186029, "Über den Dächern", ["Jürgen Weiß"], "Höhenflug", 219000, True, True),
    (186030, "少年时", ["许晨"], "少年时", 236000, True, True),
    (186031, "Hello Again", ["Lin Xiaoyu", "The Echoes"], "Reunion", 201000, True, True),
    (186032, "hello (acoustic)", ["the echoes"], "Reunion", 188000, True, True),
    (186033, "HELLO WORLD", ["Caps Lock"], "LOUD", 177000, True, False),
    (186034, "月光", ["林晓雨"], "你好", 229000, True, True),
    (186035, "東京の夜", ["山田 花子", "Blue Harbour Band"], "夜景", 262000, True, True),
    (186036, "Café de Medianoche", ["María Álvarez"], "Orillas", 310000, True, True),
    (186037, "Untitled", [], "No Artist", 120000, True, True),
    (186038, "Interlude", ["Quiet Room"], "Rooms", 45000, True, True),
    (186039, "青梅", ["苏小北"], "相思", 258000, True, True),
    (186040, "さよなら、また明日", ["高橋 凛"], "放課後", 247000, True, True),
    (186041, "Rainy Day Blues", ["Muddy River Trio", "Harp Jones"], "Delta", 264000, True, True),
    (186042, "Null & Void", ["Amp&Sand"], "Symbols #1", 171000, True, True),
    (186043, "100% Pure", ["Percent Sign"], "Plus+Minus", 166000, True, True),
    (186044, "你 a", ["空格 乐队"], "你 a b", 180000, True, True),
]

# Names a file system rejects or gives a meaning of its own; all in one album so "hostile" finds them.
HOSTILE_ALBUM = "Hostile Names"
HOSTILE = [
    (900001, "../../x", ["../etc"]),
    (900002, "a/b", ["c/d"]),
    (900003, "..", [".."]),
    (900004, "con", ["aux"]),
    (900005, "a\\b", ["c\\d"]),
    (900006, "L" * 300, ["A" * 300]),
    (900007, "tab\there\nnew line\x01\x1f", ["ctrl\x07bell"]),
    (900008, "nul.", ["prn "]),
    (900009, "trailing dot.", [" leading space"]),
    (900010, "<>:\"/\\|?*", ["*?"]),
]

# Names longer than one file name may be (255 bytes of UTF-8): CJK, surrogate pairs, combining
# marks, and two titles alike for longer than a file name holds. "long names" finds them.
LONG_ALBUM = "Long Names"
LONG = [
    (900011, "长" * 100, ["歌手"]),
    (900012, "\U0001F3B5" * 70, ["x"]),
    (900013, "e\u0301" * 100, ["Accents"]),
    (900014, "Long" * 60 + " one", ["Same Artist"]),
    (900015, "Long" * 60 + " two", ["Same Artist"]),
]


def artist_id(name):
    # Stable small numbers, so the same name always has the same id.
    return 5000 + (sum(name.encode("utf-8")) * 31 + len(name)) % 90000


def album_id(name):
    return 70000 + (sum(name.encode("utf-8")) * 17 + len(name)) % 900000


# Album facts for the catalogue songs: the cover sizes and kinds the stand-in makes, the songs
# whose list answers leave the cover to the detail endpoint, and the albums of artists of their own.
COVER_SIDES = [300, 1000, 2000]
COVER_IN_DETAIL = {186003, 186028, 186034}
NO_FACTS = {186022, 186023, 186037}
ALBUM_ARTISTS = {"Reunion": ["The Echoes"], "夜景": ["山田 花子"], "Puentes": ["Los Tres Puentes"]}
DISCS = {"Boundaries": ["01", "01"], "Reunion": ["1/2", "2/2"]}

LYRIC_LINES = [
    "晨光照进窗台", "The river runs to morning", "风吹过旧街道", "We sang until the lights went out",
    "你说明天会更好", "Hold the line, the night is long", "星星落在海面", "Every road leads somewhere home",
    "雨停了 天亮了", "Ein Lied für dich", "桜が舞う春の日", "La luz del río",
]


def lyrics_of(index, title, artists):
    """LRC of timed lines, Chinese and Latin, with a title and artist tag; every third song none."""
    if index % 3 == 2:
        return None
    lines = ["[ti:%s]" % title, "[ar:%s]" % " / ".join(artists), "[00:00.00]%s" % title]
    for k in range(6):
        ms = 4000 + k * 3500 + index * 10
        lines.append("[%02d:%02d.%02d]%s" % (ms // 60000, ms // 1000 % 60, ms // 10 % 100,
                                            LYRIC_LINES[(index + k) % len(LYRIC_LINES)]))
    return "\n".join(lines) + "\n"


def song(sid, title, artists, album, duration, media, hq):
    return {
        "id": sid,
        "name": title,
        "artists": [{"id": artist_id(a), "name": a} for a in artists],
        "album": {"id": album_id(album), "name": album},
        "duration": duration,
        "media": media,
        "hq": hq,
    }


def with_facts(record, index, track, disc):
    """The service's "no", "cd", album artists, cover and lyrics for a catalogue song."""
    if record["id"] in NO_FACTS:
        return record
    album = record["album"]
    record["no"] = track
    if disc:
        record["cd"] = disc
    if album["name"] in ALBUM_ARTISTS:
        record["albumArtists"] = [{"id": artist_id(a), "name": a} for a in ALBUM_ARTISTS[album["name"]]]
    record["cover"] = "%d-%d.%s" % (album["id"], COVER_SIDES[album["id"] % 3], "png" if album["id"] % 2 else "jpg")
    if record["id"] in COVER_IN_DETAIL:
        record["coverInDetail"] = True
    lrc = lyrics_of(index, record["name"], [a["name"] for a in record["artists"]])
    if lrc:
        record["lyrics"] = lrc
    return record


def main():
    songs = []
    tracks = {}
    for index, s in enumerate(SONGS):
        album = s[3]
        tracks[album] = tracks.get(album, 0) + 1
        discs = DISCS.get(album)
        disc = discs[tracks[album] - 1] if discs else "1"
        songs.append(with_facts(song(*s), index, tracks[album], disc))
    songs += [song(sid, t, a, HOSTILE_ALBUM, 100000 + i * 1000, True, True)
              for i, (sid, t, a) in enumerate(HOSTILE)]
    songs += [song(sid, t, a, LONG_ALBUM, 110000 + i * 1000, True, True)
              for i, (sid, t, a) in enumerate(LONG)]
    ids = [s[0] for s in SONGS]
    playlists = [
        {"id": 24381616, "name": "华语精选", "creator": "小编",
         "tracks": [i for i in ids if any(ord(c) > 0x4e00 for c in SONGS[ids.index(i)][1])]},
        {"id": 31415926, "name": "Rainy Morning Mix", "creator": "demo",
         "tracks": [186003, 186005, 186006, 186007, 186041, 186028, 186022, 186013]},
        # Over 200 tracks: the catalogue repeated; songs recur as in real long lists.
        {"id": 27182818, "name": "Long Drive: 230 Tracks", "creator": "demo",
         "tracks": [ids[(k * 7) % len(ids)] for k in range(230)]},
        {"id": 16180339, "name": "Hostile Names", "creator": "tests",
         "tracks": [h[0] for h in HOSTILE]},
    ]
    out = {"songs": songs, "playlists": playlists}
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "catalog", "catalog.json")
    # One record per line keeps diffs of the catalogue readable.
    with open(path, "w", encoding="utf-8") as f:
        f.write('{"songs": [\n')
        f.write(",\n".join(json.dumps(s, ensure_ascii=False) for s in songs))
        f.write('\n],\n"playlists": [\n')
        f.write(",\n".join(json.dumps(p, ensure_ascii=False) for p in playlists))
        f.write("\n]}\n")
    print(path, len(songs), "songs", len(playlists), "playlists")


if __name__ == "__main__":
    main()
