; The demo game's start script: the main thread tells the days of the story (days.qasm) and
; then plays the title music and clicks (sounds.qasm) until the player closes the window.
.entry main
.lines 20
.func init init_body

init_body:
  line 2
  push.i 0
  ret

main:
  line 5
  push.s "days"
  sys.d object_call 1
  line 6
  ; The music and the clicks (sounds.qasm) until the window closes.
  push.s "sounds"
  sys.d object_call 1
  ret
