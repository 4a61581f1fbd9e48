#!/usr/bin/python3
# Writes tests/data/Shared/Fonts/VelmoraVariableTest.otf (usage: make-variable-face.py FILE):
# A tiny variable OpenType face with CFF2 outlines: the letters A-Z, a-z,
# digits and space as boxes, one weight axis.
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen

chars = [' '] + [chr(c) for c in range(ord('A'), ord('Z') + 1)] + [chr(c) for c in range(ord('a'), ord('z') + 1)] + [chr(c) for c in range(ord('0'), ord('9') + 1)]
names = ['.notdef'] + ['uni%04X' % ord(c) for c in chars]
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(names)
fb.setupCharacterMap({ord(c): 'uni%04X' % ord(c) for c in chars})
charStrings = {}
for name in names:
    pen = T2CharStringPen(None, None, CFF2=True)
    if name not in ('.notdef', 'uni0020'):
        pen.moveTo((50, 0)); pen.lineTo((550, 0)); pen.lineTo((550, 700)); pen.lineTo((50, 700)); pen.closePath()
        pen.moveTo((150, 100)); pen.lineTo((150, 600)); pen.lineTo((450, 600)); pen.lineTo((450, 100)); pen.closePath()
    elif name == '.notdef':
        pen.moveTo((50, 0)); pen.lineTo((550, 0)); pen.lineTo((550, 700)); pen.lineTo((50, 700)); pen.closePath()
    charStrings[name] = pen.getCharString()
fb.setupCFF2(charStrings)
fb.setupHorizontalMetrics({n: (600, 50) for n in names})
fb.setupHorizontalHeader(ascent=800, descent=-200)
family = 'Velmora Variable Test'
fb.setupNameTable({'familyName': family, 'styleName': 'Regular', 'psName': 'VelmoraVariableTest-Regular'})
fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.setupFvar([('wght', 100, 400, 900, 'Weight')], [])
fb.save(sys.argv[1])
