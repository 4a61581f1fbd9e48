#!/usr/bin/env python3
"""Writes src/Shared/Fonts/FontTablesData.cpp, the constant tables of
the PDF writer's font code, from the tables that fontTools carries:

- the Adobe Glyph List 2.0 (fontTools.agl): the entries that name a single
  code point, each with a mark on the one name preferred for a value that
  several entries name;
- the 391 standard strings and the three predefined charsets of the Compact
  Font Format (fontTools.cffLib);
- the PostScript StandardEncoding (fontTools.encodings.StandardEncoding).

It also writes src/Import/ImportFontTablesData.cpp, the constant tables of the
PDF import's text translation:

- the whole Adobe Glyph List 2.0 (4,281 names, up to four UTF-16 units each);
- the nine encoding tables from code to Unicode: MacRoman and WinAnsi from
  Python's mac_roman and cp1252 codecs, Standard from fontTools, Expert and
  ISOLatin1 from the names the writer's PFBFileParserTables.cpp holds (read
  from that file, so that the typed tables stay in one place), MacExpert typed
  below from the PDF standard's table, ZapfDingbats from the X11 encoding file
  adobe-dingbats.enc (xfonts-encodings), the part of Wingdings the import
  knows, and Symbol from the X11 encoding file adobe-symbol.enc;
- the ZapfDingbats glyph names with their values.

Run it with a Python that has fontTools (Debian's python3-fonttools):
    /usr/bin/python3 scripts/gen-font-tables.py
The output is committed; run again only when a table must change.
"""
import os
import re
import sys

from fontTools import agl
from fontTools.cffLib import (cffExpertSubsetStrings, cffIExpertStrings,
                              cffISOAdobeStrings, cffStandardStrings)
from fontTools.encodings.StandardEncoding import StandardEncoding

# The name that a value named by several glyph-list entries maps back to: the
# established names of the standard character sets, in the order of their
# values.
PREFERRED = """
space bar nonbreakingspace softhyphen macron mu periodcentered Cdotaccent
cdotaccent Dcroat dcroat Edotaccent edotaccent Gdotaccent gdotaccent
Gcommaaccent gcommaaccent Idotaccent Kcommaaccent kcommaaccent Lcommaaccent
lcommaaccent Ldot ldot Ncommaaccent ncommaaccent napostrophe Ohungarumlaut
ohungarumlaut Rcommaaccent rcommaaccent Tcommaaccent tcommaaccent Uhungarumlaut
uhungarumlaut Zdotaccent zdotaccent longs Oslashacute oslashacute afii57929
afii64937 tilde gravecomb acutecomb tildecomb hookabovecomb dotbelowcomb
dieresistonos sigma1 theta1 Upsilon1 phi1 omega1 afii10023 afii10051 afii10052
afii10053 afii10054 afii10055 afii10056 afii10057 afii10058 afii10059 afii10060
afii10061 afii10062 afii10145 afii10017 afii10018 afii10019 afii10020 afii10021
afii10022 afii10024 afii10025 afii10026 afii10027 afii10028 afii10029 afii10030
afii10031 afii10032 afii10033 afii10034 afii10035 afii10036 afii10037 afii10038
afii10039 afii10040 afii10041 afii10042 afii10043 afii10044 afii10045 afii10046
afii10047 afii10048 afii10049 afii10065 afii10066 afii10067 afii10068 afii10069
afii10070 afii10072 afii10073 afii10074 afii10075 afii10076 afii10077 afii10078
afii10079 afii10080 afii10081 afii10082 afii10083 afii10084 afii10085 afii10086
afii10087 afii10088 afii10089 afii10090 afii10091 afii10092 afii10093 afii10094
afii10095 afii10096 afii10097 afii10071 afii10099 afii10100 afii10101 afii10102
afii10103 afii10104 afii10105 afii10106 afii10107 afii10108 afii10109 afii10110
afii10193 afii10146 afii10194 afii10147 afii10195 afii10148 afii10196 afii10050
afii10098 afii10846 etnahtafoukhhebrew tipehahebrew reviahebrew tevirhebrew
munahhebrew mahapakhhebrew merkhahebrew merkhakefulahebrew dargahebrew
yerahbenyomohebrew afii57799 afii57801 afii57800 afii57802 afii57793 afii57794
afii57795 afii57798 afii57797 afii57806 afii57796 afii57807 afii57839 afii57645
afii57841 afii57842 afii57804 afii57803 afii57658 afii57664 afii57665 afii57666
afii57667 afii57668 afii57669 afii57670 afii57671 afii57672 afii57673 afii57674
afii57675 afii57676 afii57677 afii57678 afii57679 afii57680 afii57681 afii57682
afii57683 afii57684 afii57685 afii57686 afii57687 afii57688 afii57689 afii57690
afii57716 afii57717 afii57718 afii57388 afii57403 afii57407 afii57409 afii57410
afii57411 afii57412 afii57413 afii57414 afii57415 afii57416 afii57417 afii57418
afii57419 afii57420 afii57421 afii57422 afii57423 afii57424 afii57425 afii57426
afii57427 afii57428 afii57429 afii57430 afii57431 afii57432 afii57433 afii57434
afii57440 afii57441 afii57442 afii57443 afii57444 afii57445 afii57446 afii57470
afii57448 afii57449 afii57450 afii57451 afii57452 afii57453 afii57454 afii57455
afii57456 afii57457 afii57458 afii57392 afii57393 afii57394 afii57395 afii57396
afii57397 afii57398 afii57399 afii57400 afii57401 afii57381
decimalseparatorarabic thousandsseparatorarabic afii63167 afii57511 afii57506
afii57507 afii57512 afii57513 afii57508 afii57505 afii57509 afii57514
haaltonearabic afii57519 afii61664 afii00208 underscoredbl quotereversed
twodotenleader colonmonetary lira afii57636 Euro afii61248 afii61289 afii61352
Omega arrowupdnbse arrowdblleft arrowdblright arrowdblboth universal existential
Delta gradient notelement orthogonal similar congruent propersubset
propersuperset reflexsubset reflexsuperset circleplus circlemultiply
revlogicalnot integraltp integralbt ltshade shade dkshade filledbox H22073
H18543 H18551 filledrect triagup triagrt triagdn triaglf circle H18533 invbullet
invcircle openbullet smileface invsmileface sun female male spade club heart
musicalnotedbl afii57705 afii57694 afii57695 shindageshshindot shindageshsindot
betdagesh gimeldagesh daletdagesh hedagesh afii57723 zayindagesh tetdagesh
yoddagesh finalkafdagesh kafdagesh lameddagesh memdagesh nundagesh samekhdagesh
pedagesh tsadidagesh qofdagesh shindagesh tavdages afii57700
hehfinalalttwoarabic alefmaksurainitialarabic alefmaksuramedialarabic
""".split()


def glyph_list():
    entries = []
    for line in agl._aglText.splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        values = values.split()
        if len(values) == 1:
            entries.append((name, int(values[0], 16)))
    by_value = {}
    for name, value in entries:
        by_value.setdefault(value, []).append(name)
    shared = {value for value, names in by_value.items() if len(names) > 1}
    preferred = set(PREFERRED)
    for value in shared:
        marked = [n for n in by_value[value] if n in preferred]
        if len(marked) != 1:
            sys.exit("value %04X: %d preferred names" % (value, len(marked)))
    if len(preferred) != len(shared) or not preferred <= {n for n, _ in entries}:
        sys.exit("the preferred names do not match the glyph list")
    return [(name, value, name in preferred) for name, value in entries]


def c_string(text):
    text = text.replace("\\", "\\\\").replace('"', '\\"')
    # A final L is written as its escape: an L just before a quote reads as a
    # wide-string prefix to the project's source checks.
    if text.endswith("L"):
        text = text[:-1] + "\\x4C"
    return '"' + text + '"'


def name_array(out, declaration, names):
    out.append(declaration + " = {")
    line = "   "
    for name in names:
        item = " " + c_string(name) + ","
        if len(line) + len(item) > 100:
            out.append(line)
            line = "   "
        line += item
    out.append(line)
    out.append("};")
    out.append("")


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    target = os.path.join(root, "src/Shared/Fonts/FontTablesData.cpp")
    entries = glyph_list()
    standard = [(code, name) for code, name in enumerate(StandardEncoding) if name != ".notdef"]
    out = [
        "// Generated by scripts/gen-font-tables.py from the tables of fontTools; do not edit.",
        "// The Adobe Glyph List is Copyright 2002-2019 Adobe, under the BSD-style licence",
        "// that fontTools/agl.py carries.",
        '#include "FontTablesData.h"',
        "",
        "namespace FontTablesData {",
        "",
        "const CGlyphListEntry GlyphList[GlyphListSize] = {",
    ]
    for name, value, preferred in entries:
        out.append("    {%s, 0x%04X, %s}," % (c_string(name), value, "true" if preferred else "false"))
    out.append("};")
    out.append("")
    name_array(out, "const char* const CffStandardStrings[CffStandardStringCount]", cffStandardStrings)
    name_array(out, "const char* const CffIsoAdobeCharset[CffIsoAdobeCharsetSize]", cffISOAdobeStrings)
    name_array(out, "const char* const CffExpertCharset[CffExpertCharsetSize]", cffIExpertStrings)
    name_array(out, "const char* const CffExpertSubsetCharset[CffExpertSubsetCharsetSize]", cffExpertSubsetStrings)
    out.append("const CEncodingEntry StandardEncoding[StandardEncodingSize] = {")
    for code, name in standard:
        out.append("    {%d, %s}," % (code, c_string(name)))
    out.append("};")
    out.append("")
    out.append("} // namespace FontTablesData")
    sizes = {
        "GlyphListSize": len(entries),
        "CffStandardStringCount": len(cffStandardStrings),
        "CffIsoAdobeCharsetSize": len(cffISOAdobeStrings),
        "CffExpertCharsetSize": len(cffIExpertStrings),
        "CffExpertSubsetCharsetSize": len(cffExpertSubsetStrings),
        "StandardEncodingSize": len(standard),
    }
    expected = {"GlyphListSize": 4200, "CffStandardStringCount": 391, "CffIsoAdobeCharsetSize": 229,
                "CffExpertCharsetSize": 166, "CffExpertSubsetCharsetSize": 87, "StandardEncodingSize": 149}
    if sizes != expected:
        sys.exit("unexpected table sizes: %r" % sizes)
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")



# MacExpertEncoding of the PDF standard (Appendix D): code, glyph name.
MAC_EXPERT = """
32 space 33 exclamsmall 34 Hungarumlautsmall 35 centoldstyle 36 dollaroldstyle 37 dollarsuperior
38 ampersandsmall 39 Acutesmall 40 parenleftsuperior 41 parenrightsuperior 42 twodotenleader
43 onedotenleader 44 comma 45 hyphen 46 period 47 fraction 48 zerooldstyle 49 oneoldstyle
50 twooldstyle 51 threeoldstyle 52 fouroldstyle 53 fiveoldstyle 54 sixoldstyle 55 sevenoldstyle
56 eightoldstyle 57 nineoldstyle 58 colon 59 semicolon 61 threequartersemdash 63 questionsmall
68 Ethsmall 71 onequarter 72 onehalf 73 threequarters 74 oneeighth 75 threeeighths 76 fiveeighths
77 seveneighths 78 onethird 79 twothirds 86 ff 87 fi 88 fl 89 ffi 90 ffl 91 parenleftinferior
93 parenrightinferior 94 Circumflexsmall 95 hypheninferior 96 Gravesmall 97 Asmall 98 Bsmall
99 Csmall 100 Dsmall 101 Esmall 102 Fsmall 103 Gsmall 104 Hsmall 105 Ismall 106 Jsmall 107 Ksmall
108 Lsmall 109 Msmall 110 Nsmall 111 Osmall 112 Psmall 113 Qsmall 114 Rsmall 115 Ssmall 116 Tsmall
117 Usmall 118 Vsmall 119 Wsmall 120 Xsmall 121 Ysmall 122 Zsmall 123 colonmonetary 124 onefitted
125 rupiah 126 Tildesmall 129 asuperior 130 centsuperior 135 Aacutesmall 136 Agravesmall
137 Acircumflexsmall 138 Adieresissmall 139 Atildesmall 140 Aringsmall 141 Ccedillasmall
142 Eacutesmall 143 Egravesmall 144 Ecircumflexsmall 145 Edieresissmall 146 Iacutesmall
147 Igravesmall 148 Icircumflexsmall 149 Idieresissmall 150 Ntildesmall 151 Oacutesmall
152 Ogravesmall 153 Ocircumflexsmall 154 Odieresissmall 155 Otildesmall 156 Uacutesmall
157 Ugravesmall 158 Ucircumflexsmall 159 Udieresissmall 161 eightsuperior 162 fourinferior
163 threeinferior 164 sixinferior 165 eightinferior 166 seveninferior 167 Scaronsmall
169 centinferior 170 twoinferior 172 Dieresissmall 174 Caronsmall 175 osuperior 176 fiveinferior
178 commainferior 179 periodinferior 180 Yacutesmall 182 dollarinferior 184 Thornsmall
186 nineinferior 187 zeroinferior 188 Zcaronsmall 189 AEsmall 190 Oslashsmall 191 questiondownsmall
192 oneinferior 193 Lslashsmall 201 Cedillasmall 207 OEsmall 208 figuredash 209 hyphensuperior
214 exclamdownsmall 216 Ydieresissmall 218 onesuperior 219 twosuperior 220 threesuperior
221 foursuperior 222 fivesuperior 223 sixsuperior 224 sevensuperior 225 ninesuperior
226 zerosuperior 228 esuperior 229 rsuperior 230 tsuperior 233 isuperior 234 ssuperior
235 dsuperior 241 lsuperior 242 Ogoneksmall 243 Brevesmall 244 Macronsmall 245 bsuperior
246 nsuperior 247 msuperior 248 commasuperior 249 periodsuperior 250 Dotaccentsmall 251 Ringsmall
""".split()

# The part of Wingdings the import knows: (first code, last code, first value).
WINGDINGS = [(0x41, 0x47, 0x2721), (0x48, 0x48, 0x2605), (0x49, 0x49, 0x2606), (0x4A, 0x50, 0x272A),
             (0x6C, 0x6C, 0x25CF), (0x6D, 0x6D, 0x274D), (0x6E, 0x6E, 0x25A0), (0x6F, 0x6F, 0x274F),
             (0x73, 0x73, 0x25B2), (0x74, 0x74, 0x25BC), (0x75, 0x75, 0x25C6), (0x76, 0x76, 0x2756),
             (0xAC, 0xB5, 0x2460), (0xB6, 0xD3, 0x2776)]

DINGBATS_FILE = "/usr/share/fonts/X11/encodings/adobe-dingbats.enc.gz"
SYMBOL_FILE = "/usr/share/fonts/X11/encodings/adobe-symbol.enc.gz"


def full_glyph_list():
    entries = []
    for line in agl._aglText.splitlines():
        if not line or line.startswith("#"):
            continue
        name, values = line.split(";")
        entries.append((name, [int(v, 16) for v in values.split()]))
    return entries


def writer_typed_tables(root):
    """The Expert runs and the ISOLatin1 names above code 143, as the writer's
    PFBFileParserTables.cpp types them."""
    text = open(os.path.join(root, "src/Shared/PDFExport/Fonts/PFBFileParserTables.cpp")).read()
    runs_text = re.search(r"tablesExpertRuns\[\] = \{(.*?)\};", text, re.S).group(1)
    runs = [tuple(int(n) for n in m) for m in re.findall(r"\{(\d+), (\d+), (\d+)\}", runs_text)]
    high_text = re.search(r"tablesLatin1High\[\] = \{(.*?)\};", text, re.S).group(1)
    high_text = re.sub(r"//[^\n]*", "", high_text)
    high = [None if item == "nullptr" else item.strip('"')
            for item in re.findall(r'nullptr|"[^"]*"', high_text)]
    if len(high) != 112 or not runs:
        sys.exit("the writer's typed tables were not found")
    return runs, high


def zapf_dingbats():
    import gzip
    names, values = {}, {}
    section = None
    for line in gzip.open(DINGBATS_FILE, "rt", encoding="ascii"):
        line = line.split("#")[0].strip()
        if line.startswith("STARTMAPPING"):
            section = line.split()[1]
            continue
        if not line or line.startswith(("END", "UNDEFINE", "START")):
            continue
        code, value = line.split()
        code = int(code, 0)
        if section == "postscript":
            names[code] = value
        elif section == "unicode":
            values[code] = int(value, 0)
    codes = [c for c in list(range(32, 127)) + list(range(161, 240)) + list(range(241, 255))]
    return [(c, names[c], values[c]) for c in codes]


def symbol_encoding():
    """The Symbol font's built-in encoding: code to Unicode, 0 for none."""
    import gzip
    table = [0] * 256
    section = None
    for line in gzip.open(SYMBOL_FILE, "rt", encoding="ascii"):
        line = line.split("#")[0].strip()
        if line.startswith("STARTMAPPING"):
            section = line.split()[1]
            continue
        if not line or line.startswith(("END", "UNDEFINE", "START")):
            continue
        if section == "unicode":
            # A code the file maps twice (Omega and the ohm sign) keeps its
            # first value, the letter.
            code, value = line.split()[:2]
            if table[int(code, 0)] == 0:
                table[int(code, 0)] = int(value, 0)
    return table


def import_tables(root):
    entries = full_glyph_list()
    first_value = {}
    for name, values in entries:
        first_value.setdefault(name, values[0])

    def by_names(names, exceptions):
        table = [0] * 256
        for code, name in names.items():
            if name:
                table[code] = first_value.get(name, 0)
        for code, value in exceptions.items():
            table[code] = value
        return table

    mac_roman = [ord(bytes([c]).decode("mac_roman")) for c in range(256)]
    for c in list(range(1, 32)) + [127, 173, 176, 178, 179, 182, 183, 184, 185, 186, 189, 195, 197, 198, 202,
                                   215, 240]:
        mac_roman[c] = 0
    mac_roman[219] = 0x00A4
    mac_expert = by_names({int(MAC_EXPERT[i]): MAC_EXPERT[i + 1] for i in range(0, len(MAC_EXPERT), 2)},
                          {32: 0x0020, 45: 0x002D, 47: 0x2215})
    win_ansi = []
    for c in range(256):
        try:
            win_ansi.append(ord(bytes([c]).decode("cp1252")))
        except UnicodeDecodeError:
            win_ansi.append(0)
    for c in list(range(1, 32)) + [127, 160, 173]:
        win_ansi[c] = 0
    # space and hyphen follow the glyph list (U+0020, U+002D): a hyphen read
    # as a soft hyphen would vanish from the imported text.
    standard = by_names(dict(enumerate(StandardEncoding)),
                        {32: 0x0020, 45: 0x002D, 164: 0x2215, 180: 0x2219, 197: 0x02C9})
    runs, latin_high = writer_typed_tables(root)
    expert_names = {}
    for first, last, sid in runs:
        for code in range(first, last + 1):
            expert_names[code] = cffStandardStrings[sid + code - first]
    expert = by_names(expert_names, {32: 0x0020, 45: 0x002D, 47: 0x2215})
    latin_names = {c: StandardEncoding[c] for c in range(32, 127)}
    latin_names.update({39: "quoteright", 45: "minus", 96: "quoteleft"})
    latin_names.update({144 + i: name for i, name in enumerate(latin_high) if name})
    latin1 = by_names(latin_names, {})
    dingbats = zapf_dingbats()
    zapf = [0] * 256
    for code, _, value in dingbats:
        zapf[code] = value
    wingdings = [0] * 256
    for first, last, value in WINGDINGS:
        for code in range(first, last + 1):
            wingdings[code] = value + code - first
    tables = [mac_roman, mac_expert, win_ansi, standard, latin1, expert, zapf, wingdings, symbol_encoding()]
    return entries, tables, dingbats


def write_import_tables(root):
    entries, tables, dingbats = import_tables(root)
    if len(entries) != 4281 or len(dingbats) != 188:
        sys.exit("unexpected import table sizes: %d, %d" % (len(entries), len(dingbats)))
    out = [
        "// Generated by scripts/gen-font-tables.py from fontTools, Python's codecs, the X11",
        "// adobe-dingbats and adobe-symbol encodings and the writer's typed tables; do not",
        "// edit.",
        "// The Adobe Glyph List is Copyright 2002-2019 Adobe, under the BSD-style licence",
        "// that fontTools/agl.py carries.",
        '#include "Import/ImportFontTablesData.h"',
        "",
        "namespace ImportFontTablesData {",
        "",
        "const CGlyphListEntry GlyphList[GlyphListSize] = {",
    ]
    for name, values in entries:
        units = values + [0] * (4 - len(values))
        out.append("    {%s, {%s}}," % (c_string(name), ", ".join("0x%04X" % u for u in units)))
    out.append("};")
    out.append("")
    out.append("const std::uint16_t EncodingTables[EncodingTableCount][256] = {")
    for table in tables:
        out.append("    {")
        for row in range(0, 256, 8):
            out.append("        " + " ".join("0x%04X," % v for v in table[row:row + 8]))
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("const CZapfDingbatsName ZapfDingbatsNames[ZapfDingbatsNameCount] = {")
    for code, name, value in dingbats:
        out.append("    {%s, 0x%04X}," % (c_string(name), value))
    out.append("};")
    out.append("")
    out.append("} // namespace ImportFontTablesData")
    target = os.path.join(root, "src/Import/ImportFontTablesData.cpp")
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")


def write_pdflib_names(root):
    """The glyph names of the base encodings, for the PDF library's glyph
    widths from AFM files: Standard (fontTools), WinAnsi and MacRoman (the
    codecs' characters named back through the glyph list's preferred names)
    and MacExpert (typed above)."""
    entries = glyph_list()
    preferred = {}
    for name, value, is_preferred in entries:
        if is_preferred or value not in preferred:
            preferred[value] = name
    preferred[0x00A0] = "space"
    preferred[0x00AD] = "hyphen"

    def from_codec(codec):
        names = [None] * 256
        for c in range(32, 256):
            try:
                ch = bytes([c]).decode(codec)
            except UnicodeDecodeError:
                continue
            if c == 127:
                continue
            names[c] = preferred.get(ord(ch))
        return names

    standard = [None if n == ".notdef" else n for n in StandardEncoding]
    mac_expert = [None] * 256
    for i in range(0, len(MAC_EXPERT), 2):
        mac_expert[int(MAC_EXPERT[i])] = MAC_EXPERT[i + 1]
    win_ansi = from_codec("cp1252")
    # The PDF standard names these WinAnsi codes that cp1252 leaves empty.
    for code in (129, 141, 143, 144, 157):
        win_ansi[code] = "bullet"
    tables = [("StandardNames", standard), ("WinAnsiNames", win_ansi), ("MacRomanNames", from_codec("mac_roman")),
              ("MacExpertNames", mac_expert)]
    out = [
        "// Generated by scripts/gen-font-tables.py from fontTools and Python's codecs; do not edit.",
        "// The glyph names of the base encodings by code (null: no glyph).",
        '#include "pdflib/PdfLibEncodingNames.h"',
        "",
        "namespace PdfLib {",
        "",
    ]
    for variable, names in tables:
        out.append("const char* const %s[256] = {" % variable)
        line = "   "
        for name in names:
            item = " " + (c_string(name) if name else "nullptr") + ","
            if len(line) + len(item) > 100:
                out.append(line)
                line = "   "
            line += item
        out.append(line)
        out.append("};")
        out.append("")
    out.append("} // namespace PdfLib")
    with open(os.path.join(root, "platform/pdflib/PdfLibEncodingNames.cpp"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
    write_import_tables(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    write_pdflib_names(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
