; The demo's sound: the title music (its intro, then the loop file for ever) and a click on every
; decide press (a left click or Enter), while the main thread waits for the window to close.
.entry main
.lines 20

main:
  line 4
  push.s "title_loop"
  push.s "title"
  sys.d music_with_loop 2
wait_press:
  line 8
  on.decide clicked
  push.i -1
  sys.d wait 1
  jmp wait_press
clicked:
  line 13
  sys skip_test 0
  jt wait_press  ; skipping fires the handler on every tick: no click then
  push.s "click"
  sys.d sound 1
  jmp wait_press
