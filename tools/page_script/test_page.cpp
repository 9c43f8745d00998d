// The bundled vector test page (`zeltctl print --test-page vector`): every
// family of drawing record once, within the top-left 2,000 x 2,400 pixels of
// the page. Its record stream is the reviewed golden of the vector tests;
// a change here changes that golden.
#include "page_script.h"

namespace zelt::script {

// Hands out a string literal, so the text lives as long as the program and the caller must not
// free it. Order inside it matters: a brush, pen, clip, path or bitmap is defined above the lines
// that name it, and the WHITENESS box (750,1450 to 850,1550) comes after the BLACKNESS box around
// it (700,1400 to 900,1600), which would otherwise cover it.
const char* vectorTestPage() {
  return R"(# ZELT vector test page
# pens: solid, dashed (3 on, 1 off), dotted, and a wide mitred geometric pen
pen thin cosmetic
pen dashed cosmetic style=3,1
pen dotted cosmetic style=1,2,3
pen wide geometric 8 join=miter cap=square miter=4
# brushes: solid colours, two hatches, a two-colour and a colour pattern
brush black solid 0x000000
brush red solid 0xFF0000
brush blue solid 0x0000FF
brush cross hatch 4 0x0000FF 0xFFFFFF
brush diagonal hatch 5 0x008000 0xFFFFFF
bitmap checks new 1 8 8 checker=2
brush twotone pattern checks
bitmap tile new 24 8 8 ramp
brush colours pattern tile
# clips: a rectangle, and two rectangles with an identity
clip box rect 100 100 1100 900
clip holes rects 1200,100,1500,400 1600,200,1900,600 id=7
# paths: a star, a frame (two closed figures), a curve closed plus an open line
path star M 300 200 L 500 800 L 100 400 L 600 400 L 200 800 Z
path frame M 1250 150 L 1850 150 L 1850 550 L 1250 550 Z M 1300 200 L 1800 200 L 1800 500 L 1300 500 Z
path wave M 100 1000 C 300 900 500 1100 700 1000 L 700 1150 Z M 100 1250 L 900 1250 L 900 1350
# fills: winding, alternate under the rectangle clip, hatch and pattern
# under the complex clip (sent once for both)
fill star brush=red winding
fill star brush=cross clip=box
fill frame brush=diagonal clip=holes
fill frame brush=colours clip=holes winding
fill star brush=twotone mix=0x0707 origin=4,4
# strokes: a closed-plus-open path dashed, a dotted star, a wide pen
stroke wave pen=dashed brush=black
stroke star pen=dotted brush=blue clip=box
stroke wave pen=wide brush=red
strokefill frame pen=thin stroke=black fill=cross
# brush blits: a hatch pattern, BLACKNESS, WHITENESS inside it
bitblt 100 1400 600 1600 rop=0xF0F0 brush=cross
bitblt 700 1400 900 1600 rop=0x0000
bitblt 750 1450 850 1550 rop=0xFFFF
# images: 1-bit, a grey-ramp 8-bit, 24-bit (stretched, mirrored, masked)
bitmap mono new 1 64 48 checker=4
bitmap greys new 8 64 48 ramp palette=grey
bitmap tints new 4 32 16 ramp palette=colour
bitmap photo new 24 120 90 ramp bottomup
bitmap holes new 1 120 90 checker=10
stretch 100 1700 356 1892 src=mono
copybits 400 1700 464 1748 src=greys
copybits 500 1700 532 1716 src=tints
stretch 600 1700 840 1880 src=photo
stretch 1100 1880 860 1700 src=photo
stretch 1200 1700 1320 1790 src=photo mask=holes
bitblt 1400 1700 1464 1748 rop=0xCCCC src=greys
bitblt 1500 1700 1620 1790 rop=0x6666 src=photo
)";
}

}  // namespace zelt::script
