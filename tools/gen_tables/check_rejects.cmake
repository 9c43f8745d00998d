# Feeds the generator sources with one fault each and expects it to refuse
# them, naming the row it dislikes, and to write nothing.
set(cases
  "36\trdmUIModeChange\tu8\t1\t1\t369|36\trdmUIModeChange\tu8\t1\t1\t368|items.tsv:40: item 36 (rdmUIModeChange): overlaps item 35"
  "712\trdmPBindNotCutNotCutFore3|712\trdmPBindNotCutNotCutFore|name also used by item 711"
  "10004\trdmFontTableNum\ti16\t2\t2\t12|10004\trdmFontTableNum\ti16\t2\t2\t14|fixed at section byte 12"
  "118\trdmWmID\tu16\t2\t1\t538\t0x44|118\trdmWmID\tu16\t2\t1\t538\t0x4|default states")
set(BROKEN items.tsv)
set(COPY items.tsv;lists.txt;symbols.txt;symbol_numbers.txt)
set(OUTPUT item_table.inc)
include(${CMAKE_CURRENT_LIST_DIR}/../gen_kit/check_rejects.cmake)
message(STATUS "broken tables refused")
