#!/usr/bin/env python3
"""Writes src/Shared/PDFExport/Fonts/FontTablesData.cpp, the constant tables of
the PDF writer's font code, from the tables that fontTools carries:

- the Adobe Glyph List 2.0 (fontTools.agl): the entries that name a single
  code point, each with a mark on the one name preferred for a value that
  several entries name;
- the 391 standard strings and the three predefined charsets of the Compact
  Font Format (fontTools.cffLib);
- the PostScript StandardEncoding (fontTools.encodings.StandardEncoding).

Run it with a Python that has fontTools (Debian's python3-fonttools):
    /usr/bin/python3 scripts/gen-font-tables.py
The output is committed; run again only when a table must change.
"""
import os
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
    target = os.path.join(root, "src/Shared/PDFExport/Fonts/FontTablesData.cpp")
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


if __name__ == "__main__":
    main()
